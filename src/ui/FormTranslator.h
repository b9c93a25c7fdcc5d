#pragma once
// A form's translator: remembers the Dutch design texts of the form's components and
// shows them in the dictionary's current language on every Translate call, and by itself
// whenever the application's language changes.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace zelmor {

// A widget with this property set to true keeps the text its owner gives it.
inline constexpr char kUntranslated[] = "zelmorUntranslated";
// A drop-down list with this property set to true has texts as items, not values.
inline constexpr char kTranslateItems[] = "zelmorTranslateItems";

class TFormTranslator : public QObject {
    Q_OBJECT
public:
    // Takes the texts the form and its children carry now as the Dutch originals.
    explicit TFormTranslator(QWidget *form);
    void Translate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item {
        QPointer<QWidget> widget;
        QString text;
        QString hint;
        QStringList items; // tab texts or list items
    };
    QList<Item> m_items;
    bool m_translating = false;
};

} // namespace zelmor
