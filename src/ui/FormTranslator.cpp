/*
 * Records each child widget's design text, tooltip and tab or list items once, when the translator
 * is built. On every Translate call it writes their translations back, and it also does so when
 * the form receives a LanguageChange event. Private helpers read and write those texts according
 * to the widget's type: label, button or group box for the caption, tab widget or combo box for
 * the items. Widgets are held through QPointer, so any that have been deleted since are skipped.
 */
#include "FormTranslator.h"

#include "platform/Translation.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWidget>

namespace zelmor {

namespace {

// Other widget types give an empty caption, so they are kept only for a tooltip or items.
QString TextOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    return QString();
}

void SetTextOf(QWidget *w, const QString &text)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(text);
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        g->setTitle(text);
}

QStringList ItemsOf(QWidget *w)
{
    QStringList items;
    // A combo box counts only when it carries kTranslateItems; otherwise its items are taken to be
    // values and are left alone.
    if (auto *t = qobject_cast<QTabWidget *>(w)) {
        for (int i = 0; i < t->count(); ++i)
            items << t->tabText(i);
    } else if (auto *c = qobject_cast<QComboBox *>(w); c && c->property(kTranslateItems).toBool()) {
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
    }
    return items;
}

void SetItemsOf(QWidget *w, const QStringList &items)
{
    if (auto *t = qobject_cast<QTabWidget *>(w)) {
        // Bounded by both counts: if 3 tabs were recorded and 2 remain, only the first two are
        // set.
        for (int i = 0; i < t->count() && i < items.size(); ++i)
            t->setTabText(i, zelmor::Translate(items[i]));
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        for (int i = 0; i < c->count() && i < items.size(); ++i)
            c->setItemText(i, zelmor::Translate(items[i]));
    }
}

} // namespace

TFormTranslator::TFormTranslator(QWidget *form) : QObject(form)
{
    QList<QWidget *> widgets = form->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Standard buttons take their texts from Qt's own translations.
        if (w->property(kUntranslated).toBool() || qobject_cast<QDialogButtonBox *>(w->parentWidget()))
            continue;
        // The texts seen now are kept as the originals, and each Translate works from them rather
        // than from the current text, so repeated language changes never translate a translation.
        Item item{w, TextOf(w), w->toolTip(), ItemsOf(w)};
        // Empty texts are filled at run time by their owners and are not ours to translate.
        if (!item.text.isEmpty() || !item.hint.isEmpty() || !item.items.isEmpty())
            m_items.append(item);
    }
    // The filter sits on the form itself, so a LanguageChange sent to the form reaches
    // eventFilter.
    form->installEventFilter(this);
}

void TFormTranslator::Translate()
{
    // While this is true, a LanguageChange arriving during the loop does not start a second pass.
    m_translating = true;
    for (const Item &item : m_items) {
        if (!item.widget)
            continue;
        if (!item.text.isEmpty())
            SetTextOf(item.widget, zelmor::Translate(item.text));
        if (!item.hint.isEmpty())
            item.widget->setToolTip(zelmor::Translate(item.hint));
        if (!item.items.isEmpty())
            SetItemsOf(item.widget, item.items);
    }
    m_translating = false;
}

bool TFormTranslator::eventFilter(QObject *watched, QEvent *event)
{
    // Every open form follows a change of language at once.
    if (event->type() == QEvent::LanguageChange && watched == parent() && !m_translating)
        Translate();
    // The event is passed on, so the form still handles it.
    return QObject::eventFilter(watched, event);
}

} // namespace zelmor
