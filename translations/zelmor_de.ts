<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="nl_NL">
<context>
    <name>Zelmor</name>
    <message>
        <source>Type verbinding</source>
        <translation>Verbindungsart</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Gebruiker</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Sessie</source>
        <translation>Sitzung</translation>
    </message>
    <message>
        <source>&amp;Maak verbinding</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>&amp;Verbreek verbinding</source>
        <translation>&amp;Trennen</translation>
    </message>
    <message>
        <source>&amp;Instellingen</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Bestands Overdracht</source>
        <translation>Dateiübertragung</translation>
    </message>
    <message>
        <source>Bestandsnaam</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Bestandsgrootte</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>Voortgang</source>
        <translation>Fortschritt</translation>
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
        <translation>DSL/Kabel</translation>
    </message>
    <message>
        <source>Er wordt contact gezocht met de Zelmor-Server.</source>
        <translation>Verbindung zum Zelmor-Server wird hergestellt.</translation>
    </message>
    <message>
        <source>Verbindig verbroken door gebruiker.</source>
        <translation>Verbindung vom Benutzer getrennt.</translation>
    </message>
    <message>
        <source>Er loopt al een sessie in een ander programma op deze gegevensmap; deze sessie wordt niet gestart.</source>
        <translation>Eine Sitzung eines anderen Programms läuft bereits in diesem Datenordner; diese Sitzung wird nicht gestartet.</translation>
    </message>
    <message>
        <source>Bestandsoverdracht van %1 mislukt: %2</source>
        <translation>Übertragung von %1 fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Bestand %1 is tijdens het verzenden gewijzigd; het blijft staan en wordt later opnieuw verzonden.</source>
        <translation>Die Datei %1 wurde während des Sendens geändert; sie bleibt liegen und wird später erneut gesendet.</translation>
    </message>
    <message>
        <source>Verzoek om verbinding geweigerd: er loopt al een sessie.</source>
        <translation>Verbindungsanfrage abgelehnt: eine Sitzung läuft bereits.</translation>
    </message>
    <message>
        <source>Dit verbindingstype is in deze versie nog niet beschikbaar.</source>
        <translation>Diese Verbindungsart ist in dieser Version noch nicht verfügbar.</translation>
    </message>
    <message>
        <source>Onbekend verbindingstype %1: kies een verbindingstype bij Instellingen.</source>
        <translation>Unbekannte Verbindungsart %1: wählen Sie eine Verbindungsart unter Einstellungen.</translation>
    </message>
    <message>
        <source>Uw UBN nummer is niet numeriek !</source>
        <translation>Ihre Betriebsnummer ist nicht numerisch !</translation>
    </message>
    <message>
        <source>Uw UBN nummer is te lang !</source>
        <translation>Ihre Betriebsnummer ist zu lang !</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>Use Ctrl+C to copy the report to the clipboard</source>
        <translation>Mit Strg+C kopieren Sie den Bericht in die Zwischenablage</translation>
    </message>
    <message>
        <source>Show or hide additional information</source>
        <translation>Zusätzliche Informationen ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Bestand %1 is verzonden maar kan niet worden verwijderd; het wordt niet opnieuw verzonden.</source>
        <translation>Datei %1 wurde gesendet, kann aber nicht gelöscht werden; sie wird nicht erneut gesendet.</translation>
    </message>
    <message>
        <source>Bestand %1 is door de server geweigerd en blijft bewaard: %2</source>
        <translation>Datei %1 wurde vom Server abgelehnt und bleibt erhalten: %2</translation>
    </message>
    <message>
        <source>Bestand %1 kan nu niet worden opgehaald en blijft op de server: %2</source>
        <translation>Datei %1 kann jetzt nicht abgeholt werden und bleibt auf dem Server: %2</translation>
    </message>
    <message>
        <source>Onvolledig ontvangen bestand %1 van een afgebroken sessie is verwijderd.</source>
        <translation>Unvollständig empfangene Datei %1 einer abgebrochenen Sitzung wurde entfernt.</translation>
    </message>
    <message>
        <source>Bestand %1 kan niet worden gelezen en wordt niet verzonden: %2</source>
        <translation>Datei %1 kann nicht gelesen werden und wird nicht gesendet: %2</translation>
    </message>
    <message>
        <source>Bestand %1 is opgehaald maar kan op de server niet worden verwijderd: %2</source>
        <translation>Datei %1 wurde abgeholt, kann aber auf dem Server nicht gelöscht werden: %2</translation>
    </message>
    <message>
        <source>Bestand %1 uit postbestand %2 bestaat niet of kan niet worden gelezen; het wordt overgeslagen.</source>
        <translation>Datei %1 aus Postdatei %2 existiert nicht oder kann nicht gelesen werden; sie wird übersprungen.</translation>
    </message>
    <message>
        <source>Postbestand %1 blijft bewaard: niet alle bestanden zijn verzonden.</source>
        <translation>Postdatei %1 bleibt erhalten: nicht alle ihre Dateien wurden gesendet.</translation>
    </message>
    <message>
        <source>De naam van bestand %1 in %2 is geen geldige tekst; het bestand wordt niet verzonden.</source>
        <translation>Der Name der Datei %1 in %2 ist kein gültiger Text; die Datei wird nicht gesendet.</translation>
    </message>
    <message>
        <source>Bestand %1 is al verzonden en niet gewijzigd; het wordt niet opnieuw verzonden.</source>
        <translation>Datei %1 wurde bereits gesendet und nicht geändert; sie wird nicht erneut gesendet.</translation>
    </message>
    <message>
        <source>Bezig met bestandsoverdracht</source>
        <translation>Datei wird übertragen</translation>
    </message>
    <message>
        <source>Bezig met verzamelen te zenden EDI berichten</source>
        <translation>EDI-Nachrichten zum Senden werden gesammelt</translation>
    </message>
    <message>
        <source>Communicatie afgebroken door gebruiker</source>
        <translation>Kommunikation vom Benutzer abgebrochen</translation>
    </message>
    <message>
        <source>Communicatie is afgesloten</source>
        <translation>Kommunikation ist beendet</translation>
    </message>
    <message>
        <source>DNS lookup</source>
        <translation>DNS-Abfrage</translation>
    </message>
    <message>
        <source>Einddatum   = </source>
        <translation>Enddatum   = </translation>
    </message>
    <message>
        <source>Fout van de server of de verbinding: %1</source>
        <translation>Fehler vom Server oder der Verbindung: %1</translation>
    </message>
    <message>
        <source>Gebruiker   = </source>
        <translation>Benutzer   = </translation>
    </message>
    <message>
        <source>Internet verbinding verbroken</source>
        <translation>Internetverbindung getrennt</translation>
    </message>
    <message>
        <source>Klaar</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Klaar voor data overdracht</source>
        <translation>Bereit zur Datenübertragung</translation>
    </message>
    <message>
        <source>Niet verbonden met de Server</source>
        <translation>Nicht mit dem Server verbunden</translation>
    </message>
    <message>
        <source>Ongeldige bestandsnaam in de bestandenlijst overgeslagen: %1</source>
        <translation>Ungültiger Dateiname in der Dateiliste übersprungen: %1</translation>
    </message>
    <message>
        <source>Ophalen bestand </source>
        <translation>Datei wird abgeholt </translation>
    </message>
    <message>
        <source>Ophalen bestandenlijst van de server.</source>
        <translation>Dateiliste wird vom Server abgeholt.</translation>
    </message>
    <message>
        <source>Het register van verzonden bestanden kan niet worden gelezen; er wordt niets verzonden: %1</source>
        <translation>Das Verzeichnis der gesendeten Dateien kann nicht gelesen werden; es wird nichts gesendet: %1</translation>
    </message>
    <message>
        <source>Bestand %1 wordt niet verzonden: het verzenden kan niet worden vastgelegd: %2</source>
        <translation>Datei %1 wird nicht gesendet: das Senden kann nicht festgehalten werden: %2</translation>
    </message>
    <message>
        <source>Bestand %1 werd verzonden toen een eerdere sessie afbrak; het wordt opnieuw verzonden en kan twee keer aankomen.</source>
        <translation>Datei %1 wurde gerade gesendet, als eine frühere Sitzung abbrach; sie wird erneut gesendet und kann zweimal ankommen.</translation>
    </message>
    <message>
        <source>Het register van opgehaalde bestanden kan niet worden gelezen; er wordt niets opgehaald: %1</source>
        <translation>Das Verzeichnis der abgeholten Dateien kann nicht gelesen werden; es wird nichts abgeholt: %1</translation>
    </message>
    <message>
        <source>Bestand %1 was al opgehaald en geplaatst; het wordt alleen op de server verwijderd.</source>
        <translation>Datei %1 wurde bereits abgeholt und abgelegt; sie wird nur auf dem Server gelöscht.</translation>
    </message>
    <message>
        <source>Het bewaarde sessienummer kan niet worden gelezen: %1</source>
        <translation>Die aufbewahrte Sitzungsnummer kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>Bestand %1 is opgehaald maar kan niet worden vastgelegd: %2</source>
        <translation>Datei %1 wurde abgeholt, kann aber nicht festgehalten werden: %2</translation>
    </message>
    <message>
        <source>Bestand %1 is opgehaald maar kan niet worden vastgelegd; het blijft op de server: %2</source>
        <translation>Datei %1 wurde abgeholt, kann aber nicht festgehalten werden; sie bleibt auf dem Server: %2</translation>
    </message>
    <message>
        <source>Map %1 kan niet worden gelezen: %2</source>
        <translation>Ordner %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Postbestand %1 kan niet worden gelezen: %2</source>
        <translation>Postdatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Sessie wordt afgebroken</source>
        <translation>Sitzung wird abgebrochen</translation>
    </message>
    <message>
        <source>Verbinding wordt afgebroken</source>
        <translation>Verbindung wird abgebrochen</translation>
    </message>
    <message>
        <source>Verbindings status #</source>
        <translation>Verbindungsstatus #</translation>
    </message>
    <message>
        <source>Verbonden met Zelmor Server.</source>
        <translation>Mit dem Zelmor-Server verbunden.</translation>
    </message>
    <message>
        <source>Verbonden met de Server</source>
        <translation>Mit dem Server verbunden</translation>
    </message>
    <message>
        <source>Wacht op verbinding</source>
        <translation>Warte auf Verbindung</translation>
    </message>
    <message>
        <source>Wachtwoord  = </source>
        <translation>Passwort   = </translation>
    </message>
    <message>
        <source>Wachtwoord niet geldig of contract verlopen.</source>
        <translation>Passwort ungültig oder Vertrag abgelaufen.</translation>
    </message>
    <message>
        <source>Wachtwoord verkeerd of contractdatum verstreken</source>
        <translation>Falsches Passwort oder Vertragsdatum abgelaufen</translation>
    </message>
    <message>
        <source>Zend bestand </source>
        <translation>Sende Datei </translation>
    </message>
    <message>
        <source>Open Poort</source>
        <translation>Port wird geöffnet</translation>
    </message>
    <message>
        <source>Poort Geopend</source>
        <translation>Port geöffnet</translation>
    </message>
    <message>
        <source>Bezig met verbinding op te zetten</source>
        <translation>Verbindung wird aufgebaut</translation>
    </message>
    <message>
        <source>Verbinding gemaakt</source>
        <translation>Verbindung hergestellt</translation>
    </message>
    <message>
        <source>Verbinding OK</source>
        <translation>Verbindung OK</translation>
    </message>
    <message>
        <source>Controle inlog gegevens</source>
        <translation>Anmeldedaten werden geprüft</translation>
    </message>
    <message>
        <source>Hercontrole op de inloggegevens </source>
        <translation>Anmeldedaten werden erneut geprüft </translation>
    </message>
    <message>
        <source>De terugbelfunktie wordt gestart</source>
        <translation>Rückruffunktion wird gestartet</translation>
    </message>
    <message>
        <source>Verander uw wachtwoord</source>
        <translation>Ändern Sie Ihr Passwort</translation>
    </message>
    <message>
        <source>Internet verbinding wordt gestart</source>
        <translation>Internetverbindung wird gestartet</translation>
    </message>
    <message>
        <source>De verbindingsnelheid wordt bepaald</source>
        <translation>Verbindungsgeschwindigkeit wird ermittelt</translation>
    </message>
    <message>
        <source>Controle gestart</source>
        <translation>Prüfung gestartet</translation>
    </message>
    <message>
        <source>Hercontrole gestart</source>
        <translation>Erneute Prüfung gestartet</translation>
    </message>
    <message>
        <source>Inloggegevens OK</source>
        <translation>Anmeldedaten OK</translation>
    </message>
    <message>
        <source>De terugbelverbinding wordt voorbereid</source>
        <translation>Rückrufverbindung wird vorbereitet</translation>
    </message>
    <message>
        <source>Wacht op reset van de modem</source>
        <translation>Warte auf Zurücksetzen des Modems</translation>
    </message>
    <message>
        <source>Wacht op terugbelllen van de server</source>
        <translation>Warte auf Rückruf des Servers</translation>
    </message>
    <message>
        <source>Internet verbinding OK</source>
        <translation>Internetverbindung OK</translation>
    </message>
    <message>
        <source>Start controle</source>
        <translation>Prüfung beginnt</translation>
    </message>
    <message>
        <source>Terugbelfunktie klaar</source>
        <translation>Rückruffunktion fertig</translation>
    </message>
    <message>
        <source>Aanloggen op het netwerk</source>
        <translation>Anmeldung am Netzwerk</translation>
    </message>
    <message>
        <source>Interactief</source>
        <translation>Interaktiv</translation>
    </message>
    <message>
        <source>Hercontrole inloggevens</source>
        <translation>Anmeldedaten erneut prüfen</translation>
    </message>
    <message>
        <source>Terugbelfunktie ingesteld door gebruiker</source>
        <translation>Rückruf vom Benutzer eingestellt</translation>
    </message>
    <message>
        <source>Het wachtwoord is verlopen</source>
        <translation>Das Passwort ist abgelaufen</translation>
    </message>
    <message>
        <source>Verbonden met inbelserver</source>
        <translation>Mit dem Einwahlserver verbunden</translation>
    </message>
    <message>
        <source>Verbinding verbroken</source>
        <translation>Verbindung getrennt</translation>
    </message>
    <message>
        <source>Bezig met uitpakken van : </source>
        <translation>Entpacke : </translation>
    </message>
    <message>
        <source>Bezig met uitvoeren van : </source>
        <translation>Führe aus : </translation>
    </message>
    <message>
        <source>Processing file </source>
        <translation>Verarbeite Datei </translation>
    </message>
    <message>
        <source>Processing file : </source>
        <translation>Verarbeite Datei : </translation>
    </message>
    <message>
        <source>Uitpakken bestand </source>
        <translation>Entpacke Datei </translation>
    </message>
    <message>
        <source>User bestand </source>
        <translation>Benutzerdatei </translation>
    </message>
    <message>
        <source>Beschadigd archief %1 apart gezet als %2: %3</source>
        <translation>Beschädigtes Archiv %1 als %2 beiseitegelegt: %3</translation>
    </message>
    <message>
        <source>Beschadigd archief %1 kan niet apart worden gezet: %2</source>
        <translation>Beschädigtes Archiv %1 kann nicht beiseitegelegt werden: %2</translation>
    </message>
    <message>
        <source>Archief %1 is niet verwerkt en blijft staan voor de volgende keer: %2</source>
        <translation>Archiv %1 wurde nicht verarbeitet und bleibt für das nächste Mal liegen: %2</translation>
    </message>
    <message>
        <source>Doelmap van %1 geweigerd; het bestand is in %2 geplaatst</source>
        <translation>Zielordner von %1 abgelehnt; die Datei wurde in %2 abgelegt</translation>
    </message>
    <message>
        <source>Instellingen</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Land</source>
        <translation>Land</translation>
    </message>
    <message>
        <source>Taal</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Zelmor ID</source>
        <translation>Zelmor-ID</translation>
    </message>
    <message>
        <source>Verbindingsmethode</source>
        <translation>Verbindungsmethode</translation>
    </message>
    <message>
        <source>Nederland</source>
        <translation>Niederlande</translation>
    </message>
    <message>
        <source>Belgie</source>
        <translation>Belgien</translation>
    </message>
    <message>
        <source>United Kingdom</source>
        <translation>Vereinigtes Königreich</translation>
    </message>
    <message>
        <source>Denmark</source>
        <translation>Dänemark</translation>
    </message>
    <message>
        <source>Deutschland</source>
        <translation>Deutschland</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Anderes Land</translation>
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
        <translation>Abonnement</translation>
    </message>
    <message>
        <source>Inbel nummer</source>
        <translation>Einwahlnummer</translation>
    </message>
    <message>
        <source>Geinstalleerde modems</source>
        <translation>Installierte Modems</translation>
    </message>
    <message>
        <source>Zelf modem gegevens instellen</source>
        <translation>Modemdaten selbst einstellen</translation>
    </message>
    <message>
        <source>Modem gegevens</source>
        <translation>Modemdaten</translation>
    </message>
    <message>
        <source>Communicatie poort</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Initialisatie commando</source>
        <translation>Initialisierungsbefehl</translation>
    </message>
    <message>
        <source>Bel commando</source>
        <translation>Wählbefehl</translation>
    </message>
    <message>
        <source>Modem</source>
        <translation>Modem</translation>
    </message>
    <message>
        <source>Inbelnummer Zelmor 2</source>
        <translation>Einwahlnummer Zelmor 2</translation>
    </message>
    <message>
        <source>Vaste Internet lijn (ADSL,Kabel etc)</source>
        <translation>Feste Internetleitung (DSL, Kabel usw.)</translation>
    </message>
    <message>
        <source>Via inbel verbinding internet provider</source>
        <translation>Über eine Einwahlverbindung eines Internetanbieters</translation>
    </message>
    <message>
        <source>Contract gegevens</source>
        <translation>Vertragsdaten</translation>
    </message>
    <message>
        <source>Eind datum </source>
        <translation>Enddatum </translation>
    </message>
    <message>
        <source>Aantal verbingen nog beschikbaar</source>
        <translation>Noch verfügbare Verbindungen</translation>
    </message>
    <message>
        <source>FTP-Poort</source>
        <translation>FTP-Port</translation>
    </message>
    <message>
        <source>Alternatieve methode</source>
        <translation>Alternative Methode</translation>
    </message>
    <message>
        <source>Uitgebreide status</source>
        <translation>Ausführlicher Status</translation>
    </message>
    <message>
        <source>Configureer modem : </source>
        <translation>Modem wird konfiguriert : </translation>
    </message>
    <message>
        <source>Modem antwoord niet.</source>
        <translation>Modem antwortet nicht.</translation>
    </message>
    <message>
        <source>Bel resultaat : </source>
        <translation>Wählergebnis : </translation>
    </message>
    <message>
        <source>Initializeer modem : </source>
        <translation>Modem wird initialisiert : </translation>
    </message>
    <message>
        <source>Initialisatie modem ok : </source>
        <translation>Modeminitialisierung ok : </translation>
    </message>
    <message>
        <source>De verbinding werd afgebroken.</source>
        <translation>Die Verbindung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>De poort kan niet worden geopend: %1</source>
        <translation>Der Anschluss kann nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>Zelmor Server geeft geen respons.</source>
        <translation>Zelmor-Server antwortet nicht.</translation>
    </message>
    <message>
        <source>Verbonden met de Zelmor Server.</source>
        <translation>Mit dem Zelmor-Server verbunden.</translation>
    </message>
    <message>
        <source>Server antwoord niet</source>
        <translation>Server antwortet nicht</translation>
    </message>
    <message>
        <source>Controle gebruiker gegevens</source>
        <translation>Benutzerdaten werden geprüft</translation>
    </message>
    <message>
        <source>De inloggegevens zijn onjuist. De verbinding wordt verbroken.</source>
        <translation>Die Anmeldedaten sind falsch. Die Verbindung wird getrennt.</translation>
    </message>
    <message>
        <source>Geen goede verbinding met de server. De verbinding wordt verbroken.</source>
        <translation>Keine gute Verbindung mit dem Server. Die Verbindung wird getrennt.</translation>
    </message>
    <message>
        <source>Ingelogd op de Zelmor Server : </source>
        <translation>Am Zelmor-Server angemeldet : </translation>
    </message>
    <message>
        <source>Het nieuwe sessienummer kan niet worden bewaard: %1</source>
        <translation>Die neue Sitzungsnummer kann nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>De inloggegevens zijn verkeerd ontvangen. De verbinding wordt verbroken.</source>
        <translation>Die Anmeldedaten wurden falsch empfangen. Die Verbindung wird getrennt.</translation>
    </message>
    <message>
        <source>Bestand </source>
        <translation>Datei </translation>
    </message>
    <message>
        <source> wordt verzonden.</source>
        <translation> wird gesendet.</translation>
    </message>
    <message>
        <source>De gegevens worden verwerkt op de Zelmor Server.</source>
        <translation>Die Daten werden auf dem Zelmor-Server verarbeitet.</translation>
    </message>
    <message>
        <source>Gegevens zijn verwerkt</source>
        <translation>Daten wurden verarbeitet</translation>
    </message>
    <message>
        <source>Alle bestanden zijn overgezet.</source>
        <translation>Alle Dateien wurden übertragen.</translation>
    </message>
    <message>
        <source>Ontvang bestand : </source>
        <translation>Datei wird empfangen : </translation>
    </message>
    <message>
        <source>Ongeldige bestandsnaam ontvangen; de verbinding wordt verbroken: %1</source>
        <translation>Ungültiger Dateiname empfangen; die Verbindung wird getrennt: %1</translation>
    </message>
    <message>
        <source>Log bestanden</source>
        <translation>Protokolldateien</translation>
    </message>
    <message>
        <source>&amp;Sluitaf</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Stuur de logbestanden naar de Helpdesk</source>
        <translation>Protokolldateien an den Helpdesk senden</translation>
    </message>
    <message>
        <source>Logbestanden van Zelmor gebruiker </source>
        <translation>Protokolldateien des Zelmor-Benutzers </translation>
    </message>
    <message>
        <source>Logbestanden van Zelmor gebruiker : </source>
        <translation>Protokolldateien des Zelmor-Benutzers : </translation>
    </message>
    <message>
        <source>Deze logbestanden zijn verstuurd door de Zelmor Client programma.</source>
        <translation>Diese Protokolldateien wurden vom Programm Zelmor Client gesendet.</translation>
    </message>
    <message>
        <source>De logbestanden zijn verstuurd naar %1.</source>
        <translation>Die Protokolldateien wurden an %1 gesendet.</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: %1</source>
        <translation>Die Protokolldateien konnten nicht gesendet werden: %1</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: mailserver %1 is niet bereikbaar (%2).</source>
        <translation>Die Protokolldateien konnten nicht gesendet werden: Mailserver %1 ist nicht erreichbar (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: mailserver %1 heeft het bericht geweigerd (%2).</source>
        <translation>Die Protokolldateien konnten nicht gesendet werden: Mailserver %1 hat die Nachricht abgelehnt (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: mailserver %1 antwoordde niet op tijd (%2).</source>
        <translation>Die Protokolldateien konnten nicht gesendet werden: Mailserver %1 hat nicht rechtzeitig geantwortet (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: de verbinding met mailserver %1 is verbroken (%2).</source>
        <translation>Die Protokolldateien konnten nicht gesendet werden: die Verbindung zum Mailserver %1 wurde unterbrochen (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: het versturen is afgebroken.</source>
        <translation>Die Protokolldateien konnten nicht gesendet werden: das Senden wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Dit bestand is te groot om helemaal te tonen: alleen het begin, met de nieuwste regels, staat hieronder (%1 van %2 kB). De mail aan de helpdesk bevat het hele bestand.</source>
        <translation>Diese Datei ist zu groß, um sie ganz anzuzeigen: nur ihr Anfang mit den neuesten Zeilen steht unten (%1 von %2 kB). Die Mail an den Helpdesk enthält die ganze Datei.</translation>
    </message>
    <message>
        <source>Postbestand %1 is na het verzamelen geplaatst en wordt bij de volgende verzameling verwerkt.</source>
        <translation>Die Postdatei %1 wurde nach dem Sammeln abgelegt und wird beim nächsten Sammeln verarbeitet.</translation>
    </message>
    <message>
        <source>De bestandenlijst %1 kan niet worden gelezen: %2</source>
        <translation>Die Dateiliste %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>De bestandenlijst %1 kan niet worden opgeslagen: %2</source>
        <translation>Die Dateiliste %1 kann nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>De overdracht is afgebroken; de server kan een afgebroken deel van het bestand hebben.</source>
        <translation>Die Übertragung wurde abgebrochen; der Server hat möglicherweise einen abgeschnittenen Teil der Datei.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 wordt in het geheugen bewaard en voor het einde van de sessie opnieuw opgeslagen.</source>
        <translation>Die Benutzerdatei %1 wird im Speicher gehalten und vor dem Ende der Sitzung erneut gespeichert.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 kan niet worden opgeslagen in %2: %3. De volgende aanmelding wordt geweigerd: de server heeft het nieuwe sessienummer uit dit bestand (%4) al uitgegeven.</source>
        <translation>Die Benutzerdatei %1 kann nicht in %2 gespeichert werden: %3. Die nächste Anmeldung wird abgelehnt: der Server hat die neue Sitzungsnummer aus dieser Datei (%4) bereits vergeben.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 is alsnog opgeslagen.</source>
        <translation>Die Benutzerdatei %1 wurde doch noch gespeichert.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 is niet verwerkt en blijft staan voor de volgende keer: %2</source>
        <translation>Benutzerdatei %1 wurde nicht verarbeitet und bleibt für das nächste Mal liegen: %2</translation>
    </message>
    <message>
        <source>De batchbestanden worden niet uitgevoerd: niet elk archief is uitgepakt.</source>
        <translation>Die Batchdateien werden nicht ausgeführt: nicht jedes Archiv wurde entpackt.</translation>
    </message>
    <message>
        <source>Dit bestand kan niet worden gelezen: %1</source>
        <translation>Diese Datei kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>Dit bestand bevat binaire gegevens en kan niet worden getoond. De mail aan de helpdesk bevat het wel.</source>
        <translation>Diese Datei enthält binäre Daten und kann nicht angezeigt werden. Die Mail an den Helpdesk enthält sie trotzdem.</translation>
    </message>
    <message>
        <source>Sessie versleuteld (TLS)</source>
        <translation>Sitzung verschlüsselt (TLS)</translation>
    </message>
    <message>
        <source>Sessie niet versleuteld</source>
        <translation>Sitzung nicht verschlüsselt</translation>
    </message>
    <message>
        <source>Versleutelde verbinding (TLS) niet mogelijk: %1</source>
        <translation>Verschlüsselte Verbindung (TLS) nicht möglich: %1</translation>
    </message>
    <message>
        <source>De server weigert de aanmelding zonder versleuteling: %1 (instelling [INTERNET] FTPTLS)</source>
        <translation>Der Server lehnt die Anmeldung ohne Verschlüsselung ab: %1 (Einstellung [INTERNET] FTPTLS)</translation>
    </message>
    <message>
        <source>Versleuteling (TLS)</source>
        <translation>Verschlüsselung (TLS)</translation>
    </message>
    <message>
        <source>Nooit</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Als de server het aanbiedt</source>
        <translation>Wenn der Server sie anbietet</translation>
    </message>
    <message>
        <source>Altijd (verplicht)</source>
        <translation>Immer (erforderlich)</translation>
    </message>
    <message>
        <source>Bestand %1 is na %2 pogingen niet verzonden; het blijft staan voor een volgende sessie.</source>
        <translation>Datei %1 wurde nach %2 Versuchen nicht gesendet; sie bleibt für eine spätere Sitzung liegen.</translation>
    </message>
    <message>
        <source>De inbelverbinding kan niet worden voorbereid: %1</source>
        <translation>Die Einwahlverbindung kann nicht vorbereitet werden: %1</translation>
    </message>
    <message>
        <source>Bestand %1 is niet op de server verwijderd en wordt in een volgende sessie opnieuw opgehaald.</source>
        <translation>Datei %1 wurde auf dem Server nicht gelöscht und wird in einer späteren Sitzung erneut abgeholt.</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: de bibliotheek voor het versturen van mail kan niet worden geladen (%1).</source>
        <translation>Die Protokolldateien konnten nicht gesendet werden: die Bibliothek zum Versenden von E-Mails kann nicht geladen werden (%1).</translation>
    </message>
    <message>
        <source>De server weigert het nieuwe sessienummer; aanmelden met het vorige sessienummer.</source>
        <translation>Der Server lehnt die neue Sitzungsnummer ab; Anmeldung mit der vorigen Sitzungsnummer.</translation>
    </message>
    <message>
        <source>Aangemeld met het nieuwe sessienummer.</source>
        <translation>Mit der neuen Sitzungsnummer angemeldet.</translation>
    </message>
    <message>
        <source>Aangemeld met het vorige sessienummer.</source>
        <translation>Mit der vorigen Sitzungsnummer angemeldet.</translation>
    </message>
    <message>
        <source>De server weigert het sessienummer; aanmelden met het sessienummer uit een afgebroken sessie.</source>
        <translation>Der Server lehnt die Sitzungsnummer ab; Anmeldung mit der Sitzungsnummer aus einer abgebrochenen Sitzung.</translation>
    </message>
    <message>
        <source>Aangemeld met het sessienummer uit een afgebroken sessie.</source>
        <translation>Mit der Sitzungsnummer aus einer abgebrochenen Sitzung angemeldet.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 kan niet worden opgeslagen; het nieuwe sessienummer is direct in de instellingen bewaard.</source>
        <translation>Benutzerdatei %1 kann nicht gespeichert werden; die neue Sitzungsnummer wurde sofort in den Einstellungen gesichert.</translation>
    </message>
</context>
</TS>
