/*
 * Edits the stored connection settings in a dialog. The top fields choose country, language,
 * holding number and connection type, and three tab pages follow the order of the connection-type
 * list. The constructor builds the form, translates it, connects handlers that answer only the
 * user, then fills the lists and shows the stored settings read into m_settings. m_settings is the
 * working copy: the language, FTP and holding-number handlers write into it as the user goes. The
 * plain text fields are bound to it through TextFields. Country 0 and country 5 offer every
 * connection type; any other country is limited to the subscription. OK checks a changed holding
 * number, rereads the stored settings, lays the edits over them and writes them back.
 */
#include "fZelmorSettings.h"

#include "config/uIdentity.h"
#include "fShowLogFiles.h"
#include "Dialogs.h"
#include "FormTranslator.h"
#include "platform/Translation.h"
#include "ras/uRasDialer.h"
#include "config/uModemSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

namespace zelmor {

namespace {

// Fewer sessions than this left on the contract: the field is marked.
constexpr int kFewSessions = 2;
// A mark the user sees at a glance; the system's inactive-border grey would be lost.
const QColor kFewSessionsColour(192, 57, 43);

// One label per country index, in the order of cmbxCountry's items. ApplyCountry puts them on
// lblCountDepId, which is marked kUntranslated.
const char *const kCountryLabels[kCountryCount] = {"UBN - nummer", "P.E. Nummer", "Herd - number",
                                                   "CHR Number",   "Herd-number", "UBN - nummer"};

// Sets the object name and returns the same pointer, so a widget is created, named and assigned in
// one expression.
template <class T>
T *Named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QComboBox *DropDown(const char *name, QWidget *parent, bool editable, const QStringList &items = {})
{
    auto *c = Named(new QComboBox(parent), name);
    c->setEditable(editable);
    c->addItems(items);
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

QLabel *Label(const char *name, const QString &caption, QWidget *buddy, QWidget *parent)
{
    auto *l = Named(new QLabel(caption, parent), name);
    l->setBuddy(buddy);
    return l;
}

// A field the user cannot change looks like one.
void ShowOnly(QLineEdit *e)
{
    e->setReadOnly(true);
    QPalette p = e->palette();
    // The Base colour takes the Window colour, so the field's background matches the form.
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    e->setPalette(p);
}

// Shows a stored value: the last equal item, or the value added to the list when the list
// does not hold it (a device unplugged now, a port typed once), so that OK keeps it.
// An empty value leaves the box as it is.
void ShowStored(QComboBox *box, const QString &text);

// A line, an editable list's line, or a list's choice (a stored value it lacks is added).
void ShowText(QWidget *field, const QString &text, bool stored)
{
    // A line edit takes the text. A box that is not flagged stored gets it as edit text. A stored
    // box goes through ShowStored.
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->setText(text);
    else if (auto *box = qobject_cast<QComboBox *>(field); box && !stored)
        box->setEditText(text);
    else if (box)
        ShowStored(box, text);
}

// The widget's visible text; a widget that is neither a line edit nor a box gives an empty string.
QString FieldText(const QWidget *field)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(field))
        return edit->text();
    if (auto *box = qobject_cast<const QComboBox *>(field))
        return box->currentText();
    return QString();
}

void ShowStored(QComboBox *box, const QString &text)
{
    if (text.isEmpty())
        return;
    int found = -1;
    // The loop does not stop at the first match, so the last equal item wins: with the items "a",
    // "b", "a" and the text "a", index 2 is chosen.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) == text)
            found = i;
    // A missing value is appended and selected, so TakeEdits reads it back unchanged.
    if (found < 0) {
        box->addItem(text);
        found = box->count() - 1;
    }
    box->setCurrentIndex(found);
}

} // namespace

TfrmZelmorSettings::TfrmZelmorSettings(QWidget *parent) : QDialog(parent)
{
    BuildForm();
    ivtrlSettings = new TFormTranslator(this);
    // The translator runs before ConnectHandlers and FormCreate, so the lists are filled and the
    // stored values shown on the translated form.
    ivtrlSettings->Translate();
    ConnectHandlers();
    FormCreate();
}

void TfrmZelmorSettings::BuildForm()
{
    setObjectName(QStringLiteral("frmZelmorSettings"));
    // The title is translated here and again in changeEvent.
    setWindowTitle(Translate(QStringLiteral("Instellingen")));

    auto *top = new QGridLayout;
    cmbxCountry = DropDown("cmbxCountry", this, false,
                           {QStringLiteral("Nederland"), QStringLiteral("Belgie"), QStringLiteral("United Kingdom"),
                            QStringLiteral("Denmark"), QStringLiteral("Deutschland"), QStringLiteral("Other")});
    cmbxCountry->setProperty(kTranslateItems, true);
    cmbxlanguage = DropDown("cmbxlanguage", this, false);
    edtCountryDepID = Named(new QLineEdit(this), "edtCountryDepID");
    edtZelmorID = Named(new QLineEdit(this), "edtZelmorID");
    // Read-only: CheckHoldingNumberField fills it from the number the user enters.
    ShowOnly(edtZelmorID);
    lblCountDepId = Label("lblCountDepId", QStringLiteral("UBN nummer"), edtCountryDepID, this);
    lblCountDepId->setProperty(kUntranslated, true);
    top->addWidget(Label("lblCountry", QStringLiteral("Land"), cmbxCountry, this), 0, 0);
    top->addWidget(cmbxCountry, 0, 1);
    top->addWidget(Label("lblLanguage", QStringLiteral("Taal"), cmbxlanguage, this), 0, 2);
    top->addWidget(cmbxlanguage, 0, 3);
    top->addWidget(lblCountDepId, 1, 0);
    top->addWidget(edtCountryDepID, 1, 1);
    top->addWidget(Label("lnlUserData", QStringLiteral("Zelmor ID"), edtZelmorID, this), 1, 2);
    top->addWidget(edtZelmorID, 1, 3);
    cmbxConnectionType = DropDown("cmbxConnectionType", this, false,
                                  {QStringLiteral("Zelmor 1"), QStringLiteral("Zelmor 2"), QStringLiteral("Abonnement")});
    cmbxConnectionType->setProperty(kTranslateItems, true);
    top->addWidget(Label("lblType", QStringLiteral("Verbindingsmethode"), cmbxConnectionType, this), 2, 0);
    top->addWidget(cmbxConnectionType, 2, 1);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);

    pgDetails = Named(new QTabWidget(this), "pgDetails");
    // The tabs are in the order of the connection-type items (0, 1, 2). ShowPagesFor relies on
    // this and uses one index for both.
    pgDetails->addTab(BuildZelmor1Page(), QStringLiteral("Zelmor 1"));
    pgDetails->addTab(BuildZelmor2Page(), QStringLiteral("Zelmor 2"));
    pgDetails->addTab(BuildAbonnementPage(), QStringLiteral("Abonnement"));

    btnLogFiles = Named(new QPushButton(QStringLiteral("Log bestanden"), this), "btnLogFiles");
    // Enter is left to OK, the button box's default.
    btnLogFiles->setAutoDefault(false);
    chkbxMoreInfo = Named(new QCheckBox(QStringLiteral("Uitgebreide status"), this), "chkbxMoreInfo");
    auto *buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "btnbxClose");
    // Only rejected is connected to the dialog. OK reaches accept only through btbtnCloseClick,
    // after its check and its write.
    btbtnClose = Named(buttons->button(QDialogButtonBox::Ok), "btbtnClose");
    Named(buttons->button(QDialogButtonBox::Cancel), "btbtnCancel");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btnLogFiles);
    bottom->addWidget(chkbxMoreInfo);
    bottom->addStretch(1);
    bottom->addWidget(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pgDetails, 1);
    layout->addLayout(bottom);
    setMinimumWidth(520);
}

QWidget *TfrmZelmorSettings::BuildZelmor1Page()
{
    tbshtZelmor1 = Named(new QWidget, "tbshtZelmor1");
    auto *grid = new QGridLayout(tbshtZelmor1);
    cmbxZelmor1Num = DropDown("cmbxZelmor1Num", tbshtZelmor1, true, {QStringLiteral("Zelmor 1"), QStringLiteral("0,Zelmor 1")});
    grid->addWidget(Label("lblPhoneNumber", QStringLiteral("Inbel nummer"), cmbxZelmor1Num, tbshtZelmor1), 0, 0);
    grid->addWidget(cmbxZelmor1Num, 0, 1);
    rdbtnByTapi = Named(new QRadioButton(QStringLiteral("Geinstalleerde modems"), tbshtZelmor1), "rdbtnByTapi");
    cmbxModems = DropDown("cmbxModems", tbshtZelmor1, false);
    grid->addWidget(rdbtnByTapi, 1, 0);
    grid->addWidget(cmbxModems, 1, 1);
    rdbtnDirect = Named(new QRadioButton(QStringLiteral("Zelf modem gegevens instellen"), tbshtZelmor1), "rdbtnDirect");
    grid->addWidget(rdbtnDirect, 2, 0, 1, 2);

    grpbxOwnParameters = Named(new QGroupBox(QStringLiteral("Modem gegevens"), tbshtZelmor1), "grpbxOwnParameters");
    auto *own = new QGridLayout(grpbxOwnParameters);
    cmbxComports = DropDown("cmbxComports", grpbxOwnParameters, true);
    edtInitstr = Named(new QLineEdit(grpbxOwnParameters), "edtInitstr");
    edtDialstr = Named(new QLineEdit(grpbxOwnParameters), "edtDialstr");
    own->addWidget(Label("lblComport", QStringLiteral("Communicatie poort"), cmbxComports, grpbxOwnParameters), 0, 0);
    own->addWidget(cmbxComports, 0, 1);
    own->addWidget(Label("lblInitstr", QStringLiteral("Initialisatie commando"), edtInitstr, grpbxOwnParameters), 1, 0);
    own->addWidget(edtInitstr, 1, 1);
    own->addWidget(Label("lblDailstr", QStringLiteral("Bel commando"), edtDialstr, grpbxOwnParameters), 2, 0);
    own->addWidget(edtDialstr, 2, 1);
    own->setColumnStretch(1, 1);
    grid->addWidget(grpbxOwnParameters, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    // The design state.
    rdbtnByTapi->setChecked(true);
    // Port, init command and dial command stay disabled while the installed-modem choice is
    // selected.
    for (QWidget *w : {static_cast<QWidget *>(cmbxComports), static_cast<QWidget *>(edtInitstr), static_cast<QWidget *>(edtDialstr)})
        w->setEnabled(false);
    return tbshtZelmor1;
}

QWidget *TfrmZelmorSettings::BuildZelmor2Page()
{
    tbshtZelmor2 = Named(new QWidget, "tbshtZelmor2");
    auto *grid = new QGridLayout(tbshtZelmor2);
    cmbxZelmor2Device = DropDown("cmbxZelmor2Device", tbshtZelmor2, true);
    cmbxZelmor2Num = DropDown("cmbxZelmor2Num", tbshtZelmor2, true, {QStringLiteral("Zelmor2"), QStringLiteral("0,Zelmor2")});
    grid->addWidget(Label("lblDevice", QStringLiteral("Modem"), cmbxZelmor2Device, tbshtZelmor2), 0, 0);
    grid->addWidget(cmbxZelmor2Device, 0, 1);
    grid->addWidget(Label("lblZelmor2Number", QStringLiteral("Inbelnummer Zelmor 2"), cmbxZelmor2Num, tbshtZelmor2), 1, 0);
    grid->addWidget(cmbxZelmor2Num, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    return tbshtZelmor2;
}

QWidget *TfrmZelmorSettings::BuildAbonnementPage()
{
    tbshtAbonnement = Named(new QWidget, "tbshtAbonnement");
    auto *grid = new QGridLayout(tbshtAbonnement);
    rdbtnDirectLine = Named(new QRadioButton(QStringLiteral("Vaste Internet lijn (ADSL,Kabel etc)"), tbshtAbonnement), "rdbtnDirectLine");
    rdbtnProvider = Named(new QRadioButton(QStringLiteral("Via inbel verbinding internet provider"), tbshtAbonnement), "rdbtnProvider");
    cmbxProviders = DropDown("cmbxProviders", tbshtAbonnement, true);
    grid->addWidget(rdbtnDirectLine, 0, 0, 1, 2);
    grid->addWidget(rdbtnProvider, 1, 0);
    grid->addWidget(cmbxProviders, 1, 1);

    auto *contract = Named(new QLabel(QStringLiteral("Contract gegevens"), tbshtAbonnement), "lblContractData");
    QFont bold = contract->font();
    bold.setBold(true);
    contract->setFont(bold);
    edtEndDate = Named(new QLineEdit(tbshtAbonnement), "edtEndDate");
    edtSessionsleft = Named(new QLineEdit(tbshtAbonnement), "edtSessionsleft");
    // Contract data is for showing only: read-only and skipped by the focus chain.
    for (QLineEdit *e : {edtEndDate, edtSessionsleft}) {
        ShowOnly(e);
        e->setFocusPolicy(Qt::NoFocus);
    }
    grid->addWidget(contract, 2, 0, 1, 2);
    grid->addWidget(Label("lblEnddate", QStringLiteral("Eind datum "), edtEndDate, tbshtAbonnement), 3, 0);
    grid->addWidget(edtEndDate, 3, 1);
    grid->addWidget(Label("lblSessionsLeft", QStringLiteral("Aantal verbingen nog beschikbaar"), edtSessionsleft, tbshtAbonnement), 4, 0);
    grid->addWidget(edtSessionsleft, 4, 1);

    cmbxftpPort = DropDown("cmbxftpPort", tbshtAbonnement, true, {QStringLiteral("ftp"), QStringLiteral("21"), QStringLiteral("21212")});
    grid->addWidget(Label("lblFTPPort", QStringLiteral("FTP-Poort"), cmbxftpPort, tbshtAbonnement), 5, 0);
    grid->addWidget(cmbxftpPort, 5, 1);
    chkbxFtpClient = Named(new QCheckBox(QStringLiteral("Alternatieve methode"), tbshtAbonnement), "chkbxFtpClient");
    grid->addWidget(chkbxFtpClient, 6, 0);
    // In the order of the setting's values 0, 1 and 2.
    cmbxFtpTls = DropDown("cmbxFtpTls", tbshtAbonnement, false,
                          {QStringLiteral("Nooit"), QStringLiteral("Als de server het aanbiedt"), QStringLiteral("Altijd (verplicht)")});
    cmbxFtpTls->setProperty(kTranslateItems, true);
    grid->addWidget(Label("lblFtpTls", QStringLiteral("Versleuteling (TLS)"), cmbxFtpTls, tbshtAbonnement), 7, 0);
    grid->addWidget(cmbxFtpTls, 7, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(8, 1);

    // The direct line is the default until FormCreate applies the stored choice.
    rdbtnDirectLine->setChecked(true);
    return tbshtAbonnement;
}

void TfrmZelmorSettings::ConnectHandlers()
{
    // Handlers answer the user only: what FormCreate selects fires none of them.
    connect(cmbxConnectionType, &QComboBox::activated, this, &TfrmZelmorSettings::cmbxConnectionTypeChange);
    connect(rdbtnByTapi, &QRadioButton::clicked, this, &TfrmZelmorSettings::rdbtnByTapiClick);
    connect(rdbtnDirect, &QRadioButton::clicked, this, &TfrmZelmorSettings::rdbtnDirectClick);
    connect(rdbtnDirectLine, &QRadioButton::clicked, this, &TfrmZelmorSettings::rdbtnDirectLineClick);
    connect(rdbtnProvider, &QRadioButton::clicked, this, &TfrmZelmorSettings::rdbtnProviderClick);
    connect(btbtnClose, &QPushButton::clicked, this, &TfrmZelmorSettings::btbtnCloseClick);
    connect(chkbxFtpClient, &QCheckBox::clicked, this, &TfrmZelmorSettings::chkbxFtpClientClick);
    connect(btnLogFiles, &QPushButton::clicked, this, &TfrmZelmorSettings::btnLogFilesClick);
    connect(cmbxCountry, &QComboBox::activated, this, &TfrmZelmorSettings::cmbxCountryChange);
    connect(cmbxlanguage, &QComboBox::activated, this, &TfrmZelmorSettings::cmbxlanguageChange);
    connect(cmbxftpPort, &QComboBox::activated, this, &TfrmZelmorSettings::cmbxftpPortChange);
    // The TLS choice is clamped to 0..2 and goes straight into m_settings.
    connect(cmbxFtpTls, &QComboBox::activated, this, [this](int i) { m_settings.FtpTls = TFtpTlsMode(qBound(0, i, 2)); });
    // Typing a port updates m_settings as well, not only picking one from the list.
    connect(cmbxftpPort->lineEdit(), &QLineEdit::textEdited, this, &TfrmZelmorSettings::cmbxftpPortChange);
    // The event filter runs the holding-number check when focus leaves the field.
    edtCountryDepID->installEventFilter(this);
}

void TfrmZelmorSettings::FormCreate()
{
    // The provider and device lists are filled before the stored values are shown, so ShowStored
    // finds the existing items.
    FillRemoteAccessLists();
    cmbxConnectionType->setCurrentIndex(0);
    ShowPagesFor(0);
    FillModems();
    FillComPorts();
    FillLanguages();
    if (cmbxProviders->count() > 0)
        cmbxProviders->setCurrentIndex(0);
    // This default is replaced below by the stored Zelmor 1 access.
    rdbtnDirect->setChecked(true);
    cmbxProviders->setEnabled(false);

    // m_settings stays the working copy until OK.
    ReadSettings(m_settings);
    CurrentCountry = m_settings.Country;
    // Country 5 keeps the form's own label and layout. Every other valid country gets its label
    // and its page set.
    if (CurrentCountry != 5)
        ApplyCountry(CurrentCountry);
    // setCurrentIndex does not emit activated, so cmbxCountryChange does not clear the fields
    // here.
    cmbxCountry->setCurrentIndex(m_settings.Country);

    // Another country has only the subscription: a connection type stored for it before
    // the country changed would show a page whose tab is hidden.
    const int type = int(cmbxConnectionType->isEnabled() ? m_settings.ConnectionType : TConnectionType::Internet);
    // A stored type beyond the list leaves no selection; ShowPagesFor(-1) then only resets the tab
    // colours.
    cmbxConnectionType->setCurrentIndex(type < cmbxConnectionType->count() ? type : -1);
    ShowPagesFor(cmbxConnectionType->currentIndex());

    // Any value other than Tapi shows the direct choice. The click handler is called by hand
    // because setChecked does not emit clicked, and it sets which fields are enabled.
    if (m_settings.Zelmor1Access != TZelmor1Access::Tapi) {
        rdbtnDirect->setChecked(true);
        rdbtnDirectClick();
    } else {
        rdbtnByTapi->setChecked(true);
        rdbtnByTapiClick();
    }
    // An empty stored device clears the selection, since ShowStored leaves the box as it is for an
    // empty value.
    if (m_settings.Zelmor2Device.isEmpty())
        cmbxZelmor2Device->setCurrentIndex(-1);
    // Every bound text field shows its stored value; the stored lists keep a value they lack.
    for (const TFieldBinding &b : TextFields())
        ShowText(b.Field, m_settings.*b.Setting, b.Stored);

    if (m_settings.InternetAccess == TInternetAccess::DirectLine) {
        cmbxProviders->setEnabled(false);
        rdbtnDirectLine->setChecked(true);
    } else {
        rdbtnProvider->setChecked(true);
        cmbxProviders->setEnabled(true);
    }
    // The selection is cleared first, so an empty stored port shows no port rather than the first
    // item.
    cmbxftpPort->setCurrentIndex(-1);
    ShowStored(cmbxftpPort, m_settings.FtpPort);
    cmbxFtpTls->setCurrentIndex(qBound(0, int(m_settings.FtpTls), 2));

    edtEndDate->setText(m_settings.ContractEndDate);
    ShowSessionsLeft(m_settings.SessionsLeft);
    // Any value other than "APRO" checks the box. chkbxFtpClientClick writes back either "ICS" or
    // "APRO".
    chkbxFtpClient->setChecked(m_settings.FtpClientMethod != QLatin1String("APRO"));
    chkbxMoreInfo->setChecked(m_settings.ExtraInfo);
    // The number shown counts as already checked, so OK does not check it again while it is
    // unchanged.
    m_checkedText = edtCountryDepID->text();
}

void TfrmZelmorSettings::FillRemoteAccessLists()
{
    // The dialer goes with this function, also when filling a list fails.
    auto dialer = std::make_unique<TZelmorRasDialer>(this);
    // The dialer's entries fill the provider list and its devices fill the Zelmor 2 device list.
    cmbxProviders->addItems(dialer->Entries);
    cmbxZelmor2Device->addItems(dialer->Devices);
}

void TfrmZelmorSettings::FillModems()
{
    cmbxModems->clear();
    cmbxModems->addItems(ConfiguredModemNames(IniFileName()));
    if (cmbxModems->count() > 0)
        cmbxModems->setCurrentIndex(0);
}

void TfrmZelmorSettings::FillComPorts()
{
    const QString ini = IniFileName();
    // Probes COM0 through COM16 and lists only the names that ProbeComPort accepts.
    for (int n = 0; n <= 16; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        if (ProbeComPort(ini, name))
            cmbxComports->addItem(name);
    }
}

void TfrmZelmorSettings::FillLanguages()
{
    cmbxlanguage->clear();
    const QStringList languages = TDictionary::Instance().Languages();
    // Each item's data is its index in the dictionary's list of languages.
    for (int i = 0; i < languages.size(); ++i)
        cmbxlanguage->addItem(languages[i], i);
    // Selects the item whose data is the current language; findData gives -1, meaning no
    // selection, when none matches.
    cmbxlanguage->setCurrentIndex(cmbxlanguage->findData(TDictionary::Instance().Language()));
}

void TfrmZelmorSettings::ShowPagesFor(int index)
{
    QTabBar *tabs = pgDetails->tabBar();
    // An invalid QColor restores each tab's default text colour. Then only the chosen type's tab
    // is highlighted and shown.
    for (int i = 0; i < pgDetails->count(); ++i)
        tabs->setTabTextColor(i, QColor());
    if (index >= 0 && index < pgDetails->count()) {
        tabs->setTabTextColor(index, palette().color(QPalette::Highlight));
        pgDetails->setCurrentIndex(index);
    }
}

void TfrmZelmorSettings::ApplyCountry(int country)
{
    // An index outside the label table leaves the form unchanged.
    if (country < 0 || country >= kCountryCount)
        return;
    lblCountDepId->setText(QString::fromLatin1(kCountryLabels[country]));
    // Countries 0 and 5 get all the pages; any other country gets only the subscription.
    if (country == 0 || country == 5)
        FirstCountryMode();
    else
        OtherCountryMode();
}

void TfrmZelmorSettings::FirstCountryMode()
{
    pgDetails->setCurrentWidget(tbshtAbonnement);
    cmbxConnectionType->setEnabled(true);
    pgDetails->setTabVisible(pgDetails->indexOf(tbshtZelmor1), true);
    pgDetails->setTabVisible(pgDetails->indexOf(tbshtZelmor2), true);
}

void TfrmZelmorSettings::OtherCountryMode()
{
    // The connection type is forced to 2, the subscription, and locked. The Zelmor 1 and Zelmor 2
    // tabs are hidden.
    cmbxConnectionType->setCurrentIndex(2);
    cmbxConnectionType->setEnabled(false);
    pgDetails->setCurrentWidget(tbshtAbonnement);
    pgDetails->setTabVisible(pgDetails->indexOf(tbshtZelmor1), false);
    pgDetails->setTabVisible(pgDetails->indexOf(tbshtZelmor2), false);
}

void TfrmZelmorSettings::ShowSessionsLeft(int sessionsLeft)
{
    edtSessionsleft->setText(QString::number(sessionsLeft));
    // A count below 2 (0, 1 or negative) gets a red border. Otherwise the style sheet is cleared,
    // so a count that rises again loses the mark.
    if (sessionsLeft < kFewSessions)
        edtSessionsleft->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; background: palette(window); }").arg(kFewSessionsColour.name()));
    else
        edtSessionsleft->setStyleSheet(QString());
}

void TfrmZelmorSettings::cmbxConnectionTypeChange() { ShowPagesFor(cmbxConnectionType->currentIndex()); }

void TfrmZelmorSettings::rdbtnByTapiClick()
{
    cmbxModems->setEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(cmbxComports), static_cast<QWidget *>(edtInitstr), static_cast<QWidget *>(edtDialstr)})
        w->setEnabled(false);
}

void TfrmZelmorSettings::rdbtnDirectClick()
{
    cmbxModems->setEnabled(false);
    for (QWidget *w : {static_cast<QWidget *>(cmbxComports), static_cast<QWidget *>(edtInitstr), static_cast<QWidget *>(edtDialstr)})
        w->setEnabled(true);
}

void TfrmZelmorSettings::rdbtnDirectLineClick() { cmbxProviders->setEnabled(false); }
void TfrmZelmorSettings::rdbtnProviderClick() { cmbxProviders->setEnabled(true); }

void TfrmZelmorSettings::chkbxFtpClientClick()
{
    // The setting takes the name of the method the box selects; TakeEdits copies it from
    // m_settings.
    m_settings.FtpClientMethod = chkbxFtpClient->isChecked() ? QStringLiteral("ICS") : QStringLiteral("APRO");
}

void TfrmZelmorSettings::cmbxftpPortChange() { m_settings.FtpPort = cmbxftpPort->currentText(); }

void TfrmZelmorSettings::btnLogFilesClick() { TfrmShowLogFiles::ShowModal(this, m_settings.ZelmorId); }

void TfrmZelmorSettings::cmbxCountryChange()
{
    // No selection falls back to index 5, the last item.
    if (cmbxCountry->currentIndex() < 0) {
        CurrentCountry = 5;
        cmbxCountry->setCurrentIndex(5);
    } else {
        CurrentCountry = std::uint8_t(cmbxCountry->currentIndex());
    }
    // A new country needs a new holding number.
    edtCountryDepID->clear();
    edtZelmorID->clear();
    m_checkedText.clear();
    ApplyCountry(CurrentCountry);
}

void TfrmZelmorSettings::edtCountryDepIDExit() { CheckHoldingNumberField(); }

bool TfrmZelmorSettings::CheckHoldingNumberField()
{
    // Records the text being checked, whatever the outcome, as the baseline btbtnCloseClick
    // compares against.
    m_checkedText = edtCountryDepID->text();
    const QString sessionBefore = m_settings.SessionId;
    // ApplyHoldingNumber updates m_settings (ZelmorId and possibly SessionId). An empty message
    // means the number was accepted.
    const QString message = ApplyHoldingNumber(m_settings, CurrentCountry, m_checkedText);
    if (message.isEmpty()) {
        edtZelmorID->setText(m_settings.ZelmorId);
        // Once any check has changed the session ID, the flag stays set until the dialog closes.
        m_sessionIdReset = m_sessionIdReset || m_settings.SessionId != sessionBefore;
        return true;
    }
    // The flag stays set while the box is open, so the field's focus-out to the box does not start
    // a second check.
    m_checking = true;
    ShowMessageBox(this, TMsgKind::Error, windowTitle(), Translate(message));
    m_checking = false;
    edtCountryDepID->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TfrmZelmorSettings::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field for another control of this window; a box or another window taking
    // the focus for a while is no leaving.
    if (watched == edtCountryDepID && event->type() == QEvent::FocusOut && !m_checking) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Only a move of the focus within this window counts as leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            edtCountryDepIDExit();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmZelmorSettings::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(Translate(QStringLiteral("Instellingen")));
    QDialog::changeEvent(event);
}

void TfrmZelmorSettings::cmbxlanguageChange()
{
    // The item's data is the language index. The language the dictionary reports afterwards is
    // what gets saved.
    const int language = cmbxlanguage->currentData().toInt();
    TDictionary::Instance().SetLanguage(language);
    m_settings.Language = TDictionary::Instance().Language();
}

void TfrmZelmorSettings::btbtnCloseClick()
{
    // Enter in the holding-number field presses OK without leaving the field: the number
    // typed is checked first, and a refused one keeps the window open as leaving would.
    if (edtCountryDepID->text() != m_checkedText && !CheckHoldingNumberField())
        return;
    // A session may have run while the window was open (another program's connect request,
    // a scheduler's run): it stored a new session ID and login number, which stay.
    TComSettings now;
    // The settings are read fresh from storage instead of taken from m_settings, so values a
    // session stored meanwhile are kept.
    ReadSettings(now);
    const QString storedId = now.ZelmorId;
    TakeEdits(now);
    // "*FIRST*" is written only when a check reset the session ID and the Zelmor ID now differs
    // from the stored one.
    if (m_sessionIdReset && now.ZelmorId != storedId)
        now.SessionId = QStringLiteral("*FIRST*");
    WriteSettings(now);
    // After the write, the working copy matches what was stored.
    m_settings = now;
    accept();
}

std::vector<TfrmZelmorSettings::TFieldBinding> TfrmZelmorSettings::TextFields() const
{
    // Each binding pairs a widget with a TComSettings member. The third value marks lists shown
    // through ShowStored. FormCreate reads these bindings and TakeEdits writes them, so one entry
    // here covers both directions.
    return {
        {edtCountryDepID, &TComSettings::Id},
        {edtZelmorID, &TComSettings::ZelmorId},
        {cmbxZelmor1Num, &TComSettings::Zelmor1PhoneNumber},
        {cmbxModems, &TComSettings::Zelmor1Modem, true},
        {cmbxComports, &TComSettings::Zelmor1ComNumber},
        {edtInitstr, &TComSettings::Zelmor1InitString},
        {edtDialstr, &TComSettings::Zelmor1DialString},
        {cmbxZelmor2Num, &TComSettings::Zelmor2PhoneNumber},
        {cmbxZelmor2Device, &TComSettings::Zelmor2Device, true},
        {cmbxProviders, &TComSettings::RasProvider, true},
    };
}

void TfrmZelmorSettings::TakeEdits(TComSettings &s) const
{
    for (const TFieldBinding &b : TextFields())
        s.*b.Setting = FieldText(b.Field);
    // Country and connection type come from the list indexes, in the same order the lists were
    // filled.
    s.Country = std::uint8_t(cmbxCountry->currentIndex());
    s.ConnectionType = TConnectionType(cmbxConnectionType->currentIndex());
    s.Zelmor1Access = rdbtnByTapi->isChecked() ? TZelmor1Access::Tapi : TZelmor1Access::Direct;
    s.InternetAccess = rdbtnDirectLine->isChecked() ? TInternetAccess::DirectLine : TInternetAccess::Provider;
    s.ExtraInfo = chkbxMoreInfo->isChecked();
    // Language, FTP port and client method come from m_settings, because their handlers keep them
    // there rather than in the widgets.
    s.Language = m_settings.Language;
    s.FtpPort = m_settings.FtpPort;
    s.FtpClientMethod = m_settings.FtpClientMethod;
    s.FtpTls = TFtpTlsMode(qBound(0, cmbxFtpTls->currentIndex(), 2));
}

} // namespace zelmor
