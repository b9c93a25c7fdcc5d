<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="nl_NL">
<context>
    <name>Zelmor</name>
    <message>
        <source>Type verbinding</source>
        <translation>Connection type</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Gebruiker</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Sessie</source>
        <translation>Session</translation>
    </message>
    <message>
        <source>&amp;Maak verbinding</source>
        <translation>&amp;Connect</translation>
    </message>
    <message>
        <source>&amp;Verbreek verbinding</source>
        <translation>&amp;Disconnect</translation>
    </message>
    <message>
        <source>&amp;Instellingen</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Bestands Overdracht</source>
        <translation>File transfer</translation>
    </message>
    <message>
        <source>Bestandsnaam</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Bestandsgrootte</source>
        <translation>File size</translation>
    </message>
    <message>
        <source>Voortgang</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Versie</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Zelmor 2 (RAS)</source>
        <translation>Zelmor 2 (RAS)</translation>
    </message>
    <message>
        <source>Internet</source>
        <translation>Internet</translation>
    </message>
    <message>
        <source>ADSL/Kabel</source>
        <translation>ADSL/Cable</translation>
    </message>
    <message>
        <source>Er wordt contact gezocht met de Zelmor-Server.</source>
        <translation>Contacting the Zelmor server.</translation>
    </message>
    <message>
        <source>Verbindig verbroken door gebruiker.</source>
        <translation>Connection broken off by the user.</translation>
    </message>
    <message>
        <source>Er loopt al een sessie in een ander programma op deze gegevensmap; deze sessie wordt niet gestart.</source>
        <translation>A session of another program is already running on this data folder; this session is not started.</translation>
    </message>
    <message>
        <source>Bestandsoverdracht van %1 mislukt: %2</source>
        <translation>Transfer of %1 failed: %2</translation>
    </message>
    <message>
        <source>Bestand %1 is tijdens het verzenden gewijzigd; het blijft staan en wordt later opnieuw verzonden.</source>
        <translation>File %1 changed while it was being sent; it stays and will be sent again later.</translation>
    </message>
    <message>
        <source>Verzoek om verbinding geweigerd: er loopt al een sessie.</source>
        <translation>Connect request refused: a session is already running.</translation>
    </message>
    <message>
        <source>Dit verbindingstype is in deze versie nog niet beschikbaar.</source>
        <translation>This connection type is not available in this version yet.</translation>
    </message>
    <message>
        <source>Onbekend verbindingstype %1: kies een verbindingstype bij Instellingen.</source>
        <translation>Unknown connection type %1: choose a connection type under Settings.</translation>
    </message>
    <message>
        <source>Uw UBN nummer is niet numeriek !</source>
        <translation>Your holding number is not numeric !</translation>
    </message>
    <message>
        <source>Uw UBN nummer is te lang !</source>
        <translation>Your holding number is too long !</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>Use Ctrl+C to copy the report to the clipboard</source>
        <translation>Use Ctrl+C to copy the report to the clipboard</translation>
    </message>
    <message>
        <source>Show or hide additional information</source>
        <translation>Show or hide additional information</translation>
    </message>
    <message>
        <source>Bestand %1 is verzonden maar kan niet worden verwijderd; het wordt niet opnieuw verzonden.</source>
        <translation>File %1 was sent but cannot be deleted; it will not be sent again.</translation>
    </message>
    <message>
        <source>Bestand %1 is door de server geweigerd en blijft bewaard: %2</source>
        <translation>File %1 was refused by the server and is kept: %2</translation>
    </message>
    <message>
        <source>Bestand %1 kan nu niet worden opgehaald en blijft op de server: %2</source>
        <translation>File %1 cannot be fetched now and stays on the server: %2</translation>
    </message>
    <message>
        <source>Onvolledig ontvangen bestand %1 van een afgebroken sessie is verwijderd.</source>
        <translation>Incompletely received file %1 of a broken-off session was removed.</translation>
    </message>
    <message>
        <source>Bestand %1 kan niet worden gelezen en wordt niet verzonden: %2</source>
        <translation>File %1 cannot be read and is not sent: %2</translation>
    </message>
    <message>
        <source>Bestand %1 is opgehaald maar kan op de server niet worden verwijderd: %2</source>
        <translation>File %1 was fetched but cannot be deleted on the server: %2</translation>
    </message>
    <message>
        <source>Bestand %1 uit postbestand %2 bestaat niet of kan niet worden gelezen; het wordt overgeslagen.</source>
        <translation>File %1 of post file %2 does not exist or cannot be read; it is skipped.</translation>
    </message>
    <message>
        <source>Postbestand %1 blijft bewaard: niet alle bestanden zijn verzonden.</source>
        <translation>Post file %1 is kept: not all of its files were sent.</translation>
    </message>
    <message>
        <source>De naam van bestand %1 in %2 is geen geldige tekst; het bestand wordt niet verzonden.</source>
        <translation>The name of file %1 in %2 is not valid text; the file is not sent.</translation>
    </message>
    <message>
        <source>Bestand %1 is al verzonden en niet gewijzigd; het wordt niet opnieuw verzonden.</source>
        <translation>File %1 was already sent and has not changed; it is not sent again.</translation>
    </message>
    <message>
        <source>Bezig met bestandsoverdracht</source>
        <translation>Transferring file</translation>
    </message>
    <message>
        <source>Bezig met verzamelen te zenden EDI berichten</source>
        <translation>Collecting EDI messages to send</translation>
    </message>
    <message>
        <source>Communicatie afgebroken door gebruiker</source>
        <translation>Communication broken off by the user</translation>
    </message>
    <message>
        <source>Communicatie is afgesloten</source>
        <translation>Communication has ended</translation>
    </message>
    <message>
        <source>DNS lookup</source>
        <translation>DNS lookup</translation>
    </message>
    <message>
        <source>Einddatum   = </source>
        <translation>End date   = </translation>
    </message>
    <message>
        <source>Fout van de server of de verbinding: %1</source>
        <translation>Error from the server or the connection: %1</translation>
    </message>
    <message>
        <source>Gebruiker   = </source>
        <translation>User       = </translation>
    </message>
    <message>
        <source>Internet verbinding verbroken</source>
        <translation>Internet connection closed</translation>
    </message>
    <message>
        <source>Klaar</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Klaar voor data overdracht</source>
        <translation>Ready for data transfer</translation>
    </message>
    <message>
        <source>Niet verbonden met de Server</source>
        <translation>Not connected to the server</translation>
    </message>
    <message>
        <source>Ongeldige bestandsnaam in de bestandenlijst overgeslagen: %1</source>
        <translation>Invalid file name in the file list skipped: %1</translation>
    </message>
    <message>
        <source>Ophalen bestand </source>
        <translation>Fetching file </translation>
    </message>
    <message>
        <source>Ophalen bestandenlijst van de server.</source>
        <translation>Fetching the file list from the server.</translation>
    </message>
    <message>
        <source>Het register van verzonden bestanden kan niet worden gelezen; er wordt niets verzonden: %1</source>
        <translation>The record of sent files cannot be read; nothing is sent: %1</translation>
    </message>
    <message>
        <source>Bestand %1 wordt niet verzonden: het verzenden kan niet worden vastgelegd: %2</source>
        <translation>File %1 is not sent: its sending cannot be recorded: %2</translation>
    </message>
    <message>
        <source>Bestand %1 werd verzonden toen een eerdere sessie afbrak; het wordt opnieuw verzonden en kan twee keer aankomen.</source>
        <translation>File %1 was being sent when an earlier session broke off; it is sent again and may arrive twice.</translation>
    </message>
    <message>
        <source>Het register van opgehaalde bestanden kan niet worden gelezen; er wordt niets opgehaald: %1</source>
        <translation>The record of fetched files cannot be read; nothing is fetched: %1</translation>
    </message>
    <message>
        <source>Bestand %1 was al opgehaald en geplaatst; het wordt alleen op de server verwijderd.</source>
        <translation>File %1 was fetched and placed before; it is only deleted on the server.</translation>
    </message>
    <message>
        <source>Het bewaarde sessienummer kan niet worden gelezen: %1</source>
        <translation>The kept session number cannot be read: %1</translation>
    </message>
    <message>
        <source>Bestand %1 is opgehaald maar kan niet worden vastgelegd: %2</source>
        <translation>File %1 was fetched but cannot be recorded: %2</translation>
    </message>
    <message>
        <source>Bestand %1 is opgehaald maar kan niet worden vastgelegd; het blijft op de server: %2</source>
        <translation>File %1 was fetched but cannot be recorded; it stays on the server: %2</translation>
    </message>
    <message>
        <source>Map %1 kan niet worden gelezen: %2</source>
        <translation>Folder %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>Postbestand %1 kan niet worden gelezen: %2</source>
        <translation>Post file %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>Sessie wordt afgebroken</source>
        <translation>Session is being aborted</translation>
    </message>
    <message>
        <source>Verbinding wordt afgebroken</source>
        <translation>Connection is being aborted</translation>
    </message>
    <message>
        <source>Verbindings status #</source>
        <translation>Connection status #</translation>
    </message>
    <message>
        <source>Verbonden met Zelmor Server.</source>
        <translation>Connected to the Zelmor server.</translation>
    </message>
    <message>
        <source>Verbonden met de Server</source>
        <translation>Connected to the server</translation>
    </message>
    <message>
        <source>Wacht op verbinding</source>
        <translation>Waiting for the connection</translation>
    </message>
    <message>
        <source>Wachtwoord  = </source>
        <translation>Password   = </translation>
    </message>
    <message>
        <source>Wachtwoord niet geldig of contract verlopen.</source>
        <translation>Password not valid or contract expired.</translation>
    </message>
    <message>
        <source>Wachtwoord verkeerd of contractdatum verstreken</source>
        <translation>Wrong password or contract date passed</translation>
    </message>
    <message>
        <source>Zend bestand </source>
        <translation>Sending file </translation>
    </message>
    <message>
        <source>Open Poort</source>
        <translation>Opening port</translation>
    </message>
    <message>
        <source>Poort Geopend</source>
        <translation>Port opened</translation>
    </message>
    <message>
        <source>Bezig met verbinding op te zetten</source>
        <translation>Setting up the connection</translation>
    </message>
    <message>
        <source>Verbinding gemaakt</source>
        <translation>Connection made</translation>
    </message>
    <message>
        <source>Verbinding OK</source>
        <translation>Connection OK</translation>
    </message>
    <message>
        <source>Controle inlog gegevens</source>
        <translation>Checking login details</translation>
    </message>
    <message>
        <source>Hercontrole op de inloggegevens </source>
        <translation>Checking the login details again </translation>
    </message>
    <message>
        <source>De terugbelfunktie wordt gestart</source>
        <translation>Starting the call-back function</translation>
    </message>
    <message>
        <source>Verander uw wachtwoord</source>
        <translation>Change your password</translation>
    </message>
    <message>
        <source>Internet verbinding wordt gestart</source>
        <translation>Starting the internet connection</translation>
    </message>
    <message>
        <source>De verbindingsnelheid wordt bepaald</source>
        <translation>Determining the connection speed</translation>
    </message>
    <message>
        <source>Controle gestart</source>
        <translation>Check started</translation>
    </message>
    <message>
        <source>Hercontrole gestart</source>
        <translation>Re-check started</translation>
    </message>
    <message>
        <source>Inloggegevens OK</source>
        <translation>Login details OK</translation>
    </message>
    <message>
        <source>De terugbelverbinding wordt voorbereid</source>
        <translation>Preparing the call-back connection</translation>
    </message>
    <message>
        <source>Wacht op reset van de modem</source>
        <translation>Waiting for the modem to reset</translation>
    </message>
    <message>
        <source>Wacht op terugbelllen van de server</source>
        <translation>Waiting for the server to call back</translation>
    </message>
    <message>
        <source>Internet verbinding OK</source>
        <translation>Internet connection OK</translation>
    </message>
    <message>
        <source>Start controle</source>
        <translation>Starting check</translation>
    </message>
    <message>
        <source>Terugbelfunktie klaar</source>
        <translation>Call-back function done</translation>
    </message>
    <message>
        <source>Aanloggen op het netwerk</source>
        <translation>Logging on to the network</translation>
    </message>
    <message>
        <source>Interactief</source>
        <translation>Interactive</translation>
    </message>
    <message>
        <source>Hercontrole inloggevens</source>
        <translation>Re-checking login details</translation>
    </message>
    <message>
        <source>Terugbelfunktie ingesteld door gebruiker</source>
        <translation>Call-back set by the user</translation>
    </message>
    <message>
        <source>Het wachtwoord is verlopen</source>
        <translation>The password has expired</translation>
    </message>
    <message>
        <source>Verbonden met inbelserver</source>
        <translation>Connected to the dial-in server</translation>
    </message>
    <message>
        <source>Verbinding verbroken</source>
        <translation>Connection closed</translation>
    </message>
    <message>
        <source>Bezig met uitpakken van : </source>
        <translation>Unpacking : </translation>
    </message>
    <message>
        <source>Bezig met uitvoeren van : </source>
        <translation>Running : </translation>
    </message>
    <message>
        <source>Processing file </source>
        <translation>Processing file </translation>
    </message>
    <message>
        <source>Processing file : </source>
        <translation>Processing file : </translation>
    </message>
    <message>
        <source>Uitpakken bestand </source>
        <translation>Unpacking file </translation>
    </message>
    <message>
        <source>User bestand </source>
        <translation>User file </translation>
    </message>
    <message>
        <source>Beschadigd archief %1 apart gezet als %2: %3</source>
        <translation>Damaged archive %1 set aside as %2: %3</translation>
    </message>
    <message>
        <source>Beschadigd archief %1 kan niet apart worden gezet: %2</source>
        <translation>Damaged archive %1 cannot be set aside: %2</translation>
    </message>
    <message>
        <source>Archief %1 is niet verwerkt en blijft staan voor de volgende keer: %2</source>
        <translation>Archive %1 was not processed and is kept for the next time: %2</translation>
    </message>
    <message>
        <source>Doelmap van %1 geweigerd; het bestand is in %2 geplaatst</source>
        <translation>Target folder of %1 refused; the file was placed in %2</translation>
    </message>
    <message>
        <source>Instellingen</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Land</source>
        <translation>Country</translation>
    </message>
    <message>
        <source>Taal</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Zelmor ID</source>
        <translation>Zelmor ID</translation>
    </message>
    <message>
        <source>Verbindingsmethode</source>
        <translation>Connection method</translation>
    </message>
    <message>
        <source>Nederland</source>
        <translation>Netherlands</translation>
    </message>
    <message>
        <source>Belgie</source>
        <translation>Belgium</translation>
    </message>
    <message>
        <source>United Kingdom</source>
        <translation>United Kingdom</translation>
    </message>
    <message>
        <source>Denmark</source>
        <translation>Denmark</translation>
    </message>
    <message>
        <source>Deutschland</source>
        <translation>Germany</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>Zelmor 1</source>
        <translation>Zelmor 1</translation>
    </message>
    <message>
        <source>Zelmor 2</source>
        <translation>Zelmor 2</translation>
    </message>
    <message>
        <source>Abonnement</source>
        <translation>Subscription</translation>
    </message>
    <message>
        <source>Inbel nummer</source>
        <translation>Dial-in number</translation>
    </message>
    <message>
        <source>Geinstalleerde modems</source>
        <translation>Installed modems</translation>
    </message>
    <message>
        <source>Zelf modem gegevens instellen</source>
        <translation>Set modem parameters myself</translation>
    </message>
    <message>
        <source>Modem gegevens</source>
        <translation>Modem parameters</translation>
    </message>
    <message>
        <source>Communicatie poort</source>
        <translation>Communication port</translation>
    </message>
    <message>
        <source>Initialisatie commando</source>
        <translation>Initialisation command</translation>
    </message>
    <message>
        <source>Bel commando</source>
        <translation>Dial command</translation>
    </message>
    <message>
        <source>Modem</source>
        <translation>Modem</translation>
    </message>
    <message>
        <source>Inbelnummer Zelmor 2</source>
        <translation>Dial-in number Zelmor 2</translation>
    </message>
    <message>
        <source>Vaste Internet lijn (ADSL,Kabel etc)</source>
        <translation>Permanent internet line (ADSL, cable etc.)</translation>
    </message>
    <message>
        <source>Via inbel verbinding internet provider</source>
        <translation>Through a dial-up connection of an internet provider</translation>
    </message>
    <message>
        <source>Contract gegevens</source>
        <translation>Contract details</translation>
    </message>
    <message>
        <source>Eind datum </source>
        <translation>End date </translation>
    </message>
    <message>
        <source>Aantal verbingen nog beschikbaar</source>
        <translation>Connections still available</translation>
    </message>
    <message>
        <source>FTP-Poort</source>
        <translation>FTP port</translation>
    </message>
    <message>
        <source>Alternatieve methode</source>
        <translation>Alternative method</translation>
    </message>
    <message>
        <source>Uitgebreide status</source>
        <translation>Extended status</translation>
    </message>
    <message>
        <source>Configureer modem : </source>
        <translation>Configuring modem : </translation>
    </message>
    <message>
        <source>Modem antwoord niet.</source>
        <translation>Modem does not answer.</translation>
    </message>
    <message>
        <source>Bel resultaat : </source>
        <translation>Dial result : </translation>
    </message>
    <message>
        <source>Initializeer modem : </source>
        <translation>Initialising modem : </translation>
    </message>
    <message>
        <source>Initialisatie modem ok : </source>
        <translation>Modem initialisation ok : </translation>
    </message>
    <message>
        <source>De verbinding werd afgebroken.</source>
        <translation>The connection was broken off.</translation>
    </message>
    <message>
        <source>De poort kan niet worden geopend: %1</source>
        <translation>The port cannot be opened: %1</translation>
    </message>
    <message>
        <source>Zelmor Server geeft geen respons.</source>
        <translation>Zelmor server gives no response.</translation>
    </message>
    <message>
        <source>Verbonden met de Zelmor Server.</source>
        <translation>Connected to the Zelmor server.</translation>
    </message>
    <message>
        <source>Server antwoord niet</source>
        <translation>Server does not answer</translation>
    </message>
    <message>
        <source>Controle gebruiker gegevens</source>
        <translation>Checking user data</translation>
    </message>
    <message>
        <source>De inloggegevens zijn onjuist. De verbinding wordt verbroken.</source>
        <translation>The login data are incorrect. The connection is being closed.</translation>
    </message>
    <message>
        <source>Geen goede verbinding met de server. De verbinding wordt verbroken.</source>
        <translation>No good connection with the server. The connection is being closed.</translation>
    </message>
    <message>
        <source>Ingelogd op de Zelmor Server : </source>
        <translation>Logged in on the Zelmor server : </translation>
    </message>
    <message>
        <source>Het nieuwe sessienummer kan niet worden bewaard: %1</source>
        <translation>The new session number cannot be stored: %1</translation>
    </message>
    <message>
        <source>De inloggegevens zijn verkeerd ontvangen. De verbinding wordt verbroken.</source>
        <translation>The login data were received wrongly. The connection is being closed.</translation>
    </message>
    <message>
        <source>Bestand </source>
        <translation>File </translation>
    </message>
    <message>
        <source> wordt verzonden.</source>
        <translation> is being sent.</translation>
    </message>
    <message>
        <source>De gegevens worden verwerkt op de Zelmor Server.</source>
        <translation>The data are being processed on the Zelmor server.</translation>
    </message>
    <message>
        <source>Gegevens zijn verwerkt</source>
        <translation>Data have been processed</translation>
    </message>
    <message>
        <source>Alle bestanden zijn overgezet.</source>
        <translation>All files have been transferred.</translation>
    </message>
    <message>
        <source>Ontvang bestand : </source>
        <translation>Receiving file : </translation>
    </message>
    <message>
        <source>Ongeldige bestandsnaam ontvangen; de verbinding wordt verbroken: %1</source>
        <translation>Invalid file name received; the connection is being closed: %1</translation>
    </message>
    <message>
        <source>Log bestanden</source>
        <translation>Log files</translation>
    </message>
    <message>
        <source>&amp;Sluitaf</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Stuur de logbestanden naar de Helpdesk</source>
        <translation>Send the log files to the helpdesk</translation>
    </message>
    <message>
        <source>Logbestanden van Zelmor gebruiker </source>
        <translation>Log files of Zelmor user </translation>
    </message>
    <message>
        <source>Logbestanden van Zelmor gebruiker : </source>
        <translation>Log files of Zelmor user : </translation>
    </message>
    <message>
        <source>Deze logbestanden zijn verstuurd door de Zelmor Client programma.</source>
        <translation>These log files were sent by the Zelmor Client program.</translation>
    </message>
    <message>
        <source>De logbestanden zijn verstuurd naar %1.</source>
        <translation>The log files have been sent to %1.</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: %1</source>
        <translation>The log files could not be sent: %1</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: mailserver %1 is niet bereikbaar (%2).</source>
        <translation>The log files could not be sent: mail server %1 cannot be reached (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: mailserver %1 heeft het bericht geweigerd (%2).</source>
        <translation>The log files could not be sent: mail server %1 refused the message (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: mailserver %1 antwoordde niet op tijd (%2).</source>
        <translation>The log files could not be sent: mail server %1 did not answer in time (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: de verbinding met mailserver %1 is verbroken (%2).</source>
        <translation>The log files could not be sent: the connection to mail server %1 broke off (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: het versturen is afgebroken.</source>
        <translation>The log files could not be sent: sending was stopped.</translation>
    </message>
    <message>
        <source>Dit bestand is te groot om helemaal te tonen: alleen het begin, met de nieuwste regels, staat hieronder (%1 van %2 kB). De mail aan de helpdesk bevat het hele bestand.</source>
        <translation>This file is too large to show in full: only its beginning, with the newest lines, is shown below (%1 of %2 kB). The mail to the helpdesk holds the whole file.</translation>
    </message>
    <message>
        <source>Postbestand %1 is na het verzamelen geplaatst en wordt bij de volgende verzameling verwerkt.</source>
        <translation>Post file %1 was placed after the collection and will be processed with the next collection.</translation>
    </message>
    <message>
        <source>De bestandenlijst %1 kan niet worden gelezen: %2</source>
        <translation>The file list %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>De bestandenlijst %1 kan niet worden opgeslagen: %2</source>
        <translation>The file list %1 cannot be stored: %2</translation>
    </message>
    <message>
        <source>De overdracht is afgebroken; de server kan een afgebroken deel van het bestand hebben.</source>
        <translation>The transfer was aborted; the server may hold a cut-off part of the file.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 wordt in het geheugen bewaard en voor het einde van de sessie opnieuw opgeslagen.</source>
        <translation>User-info file %1 is kept in memory and will be stored again before the session ends.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 kan niet worden opgeslagen in %2: %3. De volgende aanmelding wordt geweigerd: de server heeft het nieuwe sessienummer uit dit bestand (%4) al uitgegeven.</source>
        <translation>User-info file %1 cannot be stored in %2: %3. The next login will be refused: the server has already issued the new session ID from this file (%4).</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 is alsnog opgeslagen.</source>
        <translation>User-info file %1 has been stored after all.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 is niet verwerkt en blijft staan voor de volgende keer: %2</source>
        <translation>User file %1 was not processed and is kept for the next time: %2</translation>
    </message>
    <message>
        <source>De batchbestanden worden niet uitgevoerd: niet elk archief is uitgepakt.</source>
        <translation>The batch files are not run: not every archive was unpacked.</translation>
    </message>
    <message>
        <source>Dit bestand kan niet worden gelezen: %1</source>
        <translation>This file cannot be read: %1</translation>
    </message>
    <message>
        <source>Dit bestand bevat binaire gegevens en kan niet worden getoond. De mail aan de helpdesk bevat het wel.</source>
        <translation>This file holds binary data and cannot be shown. The mail to the helpdesk does include it.</translation>
    </message>
    <message>
        <source>Sessie versleuteld (TLS)</source>
        <translation>Session encrypted (TLS)</translation>
    </message>
    <message>
        <source>Sessie niet versleuteld</source>
        <translation>Session not encrypted</translation>
    </message>
    <message>
        <source>Versleutelde verbinding (TLS) niet mogelijk: %1</source>
        <translation>Encrypted connection (TLS) not possible: %1</translation>
    </message>
    <message>
        <source>De server weigert de aanmelding zonder versleuteling: %1 (instelling [INTERNET] FTPTLS)</source>
        <translation>The server refuses the login without encryption: %1 (setting [INTERNET] FTPTLS)</translation>
    </message>
    <message>
        <source>Versleuteling (TLS)</source>
        <translation>Encryption (TLS)</translation>
    </message>
    <message>
        <source>Nooit</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>Als de server het aanbiedt</source>
        <translation>When the server offers it</translation>
    </message>
    <message>
        <source>Altijd (verplicht)</source>
        <translation>Always (required)</translation>
    </message>
    <message>
        <source>Bestand %1 is na %2 pogingen niet verzonden; het blijft staan voor een volgende sessie.</source>
        <translation>File %1 was not sent after %2 attempts; it stays for a later session.</translation>
    </message>
    <message>
        <source>De inbelverbinding kan niet worden voorbereid: %1</source>
        <translation>The dial-up connection cannot be prepared: %1</translation>
    </message>
    <message>
        <source>Bestand %1 is niet op de server verwijderd en wordt in een volgende sessie opnieuw opgehaald.</source>
        <translation>File %1 was not deleted on the server and will be fetched again in a later session.</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: de bibliotheek voor het versturen van mail kan niet worden geladen (%1).</source>
        <translation>The log files could not be sent: the library for sending mail cannot be loaded (%1).</translation>
    </message>
    <message>
        <source>De server weigert het nieuwe sessienummer; aanmelden met het vorige sessienummer.</source>
        <translation>The server refuses the new session ID; logging in with the previous session ID.</translation>
    </message>
    <message>
        <source>Aangemeld met het nieuwe sessienummer.</source>
        <translation>Logged in with the new session ID.</translation>
    </message>
    <message>
        <source>Aangemeld met het vorige sessienummer.</source>
        <translation>Logged in with the previous session ID.</translation>
    </message>
    <message>
        <source>De server weigert het sessienummer; aanmelden met het sessienummer uit een afgebroken sessie.</source>
        <translation>The server refuses the session ID; logging in with the session ID from an interrupted session.</translation>
    </message>
    <message>
        <source>Aangemeld met het sessienummer uit een afgebroken sessie.</source>
        <translation>Logged in with the session ID from an interrupted session.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 kan niet worden opgeslagen; het nieuwe sessienummer is direct in de instellingen bewaard.</source>
        <translation>User-info file %1 cannot be stored; the new session ID was saved in the settings at once.</translation>
    </message>
</context>
</TS>
