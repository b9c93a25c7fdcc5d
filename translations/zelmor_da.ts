<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="da_DK" sourcelanguage="nl_NL">
<context>
    <name>Zelmor</name>
    <message>
        <source>Type verbinding</source>
        <translation>Forbindelsestype</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medie</translation>
    </message>
    <message>
        <source>Gebruiker</source>
        <translation>Bruger</translation>
    </message>
    <message>
        <source>Sessie</source>
        <translation>Session</translation>
    </message>
    <message>
        <source>&amp;Maak verbinding</source>
        <translation>&amp;Opret forbindelse</translation>
    </message>
    <message>
        <source>&amp;Verbreek verbinding</source>
        <translation>&amp;Afbryd forbindelse</translation>
    </message>
    <message>
        <source>&amp;Instellingen</source>
        <translation>&amp;Indstillinger</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Bestands Overdracht</source>
        <translation>Filoverførsel</translation>
    </message>
    <message>
        <source>Bestandsnaam</source>
        <translation>Filnavn</translation>
    </message>
    <message>
        <source>Bestandsgrootte</source>
        <translation>Filstørrelse</translation>
    </message>
    <message>
        <source>Voortgang</source>
        <translation>Fremskridt</translation>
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
        <translation>ADSL/Kabel</translation>
    </message>
    <message>
        <source>Er wordt contact gezocht met de Zelmor-Server.</source>
        <translation>Der oprettes forbindelse til Zelmor-serveren.</translation>
    </message>
    <message>
        <source>Verbindig verbroken door gebruiker.</source>
        <translation>Forbindelsen afbrudt af brugeren.</translation>
    </message>
    <message>
        <source>Er loopt al een sessie in een ander programma op deze gegevensmap; deze sessie wordt niet gestart.</source>
        <translation>En session i et andet program kører allerede i denne datamappe; denne session startes ikke.</translation>
    </message>
    <message>
        <source>Bestandsoverdracht van %1 mislukt: %2</source>
        <translation>Overførsel af %1 mislykkedes: %2</translation>
    </message>
    <message>
        <source>Bestand %1 is tijdens het verzenden gewijzigd; het blijft staan en wordt later opnieuw verzonden.</source>
        <translation>Filen %1 blev ændret, mens den blev sendt; den bliver liggende og sendes igen senere.</translation>
    </message>
    <message>
        <source>Verzoek om verbinding geweigerd: er loopt al een sessie.</source>
        <translation>Anmodning om forbindelse afvist: en session kører allerede.</translation>
    </message>
    <message>
        <source>Dit verbindingstype is in deze versie nog niet beschikbaar.</source>
        <translation>Denne forbindelsestype er endnu ikke tilgængelig i denne version.</translation>
    </message>
    <message>
        <source>Onbekend verbindingstype %1: kies een verbindingstype bij Instellingen.</source>
        <translation>Ukendt forbindelsestype %1: vælg en forbindelsestype under Indstillinger.</translation>
    </message>
    <message>
        <source>Uw UBN nummer is niet numeriek !</source>
        <translation>Dit CHR-nummer er ikke numerisk !</translation>
    </message>
    <message>
        <source>Uw UBN nummer is te lang !</source>
        <translation>Dit CHR-nummer er for langt !</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Detaljer</translation>
    </message>
    <message>
        <source>Use Ctrl+C to copy the report to the clipboard</source>
        <translation>Brug Ctrl+C for at kopiere rapporten til udklipsholderen</translation>
    </message>
    <message>
        <source>Show or hide additional information</source>
        <translation>Vis eller skjul yderligere oplysninger</translation>
    </message>
    <message>
        <source>Bestand %1 is verzonden maar kan niet worden verwijderd; het wordt niet opnieuw verzonden.</source>
        <translation>Filen %1 er sendt, men kan ikke slettes; den sendes ikke igen.</translation>
    </message>
    <message>
        <source>Bestand %1 is door de server geweigerd en blijft bewaard: %2</source>
        <translation>Filen %1 blev afvist af serveren og gemmes: %2</translation>
    </message>
    <message>
        <source>Bestand %1 kan nu niet worden opgehaald en blijft op de server: %2</source>
        <translation>Filen %1 kan ikke hentes nu og bliver på serveren: %2</translation>
    </message>
    <message>
        <source>Onvolledig ontvangen bestand %1 van een afgebroken sessie is verwijderd.</source>
        <translation>Ufuldstændigt modtaget fil %1 fra en afbrudt session er fjernet.</translation>
    </message>
    <message>
        <source>Bestand %1 kan niet worden gelezen en wordt niet verzonden: %2</source>
        <translation>Filen %1 kan ikke læses og sendes ikke: %2</translation>
    </message>
    <message>
        <source>Bestand %1 is opgehaald maar kan op de server niet worden verwijderd: %2</source>
        <translation>Filen %1 er hentet, men kan ikke slettes på serveren: %2</translation>
    </message>
    <message>
        <source>Bestand %1 uit postbestand %2 bestaat niet of kan niet worden gelezen; het wordt overgeslagen.</source>
        <translation>Filen %1 fra postfilen %2 findes ikke eller kan ikke læses; den springes over.</translation>
    </message>
    <message>
        <source>Postbestand %1 blijft bewaard: niet alle bestanden zijn verzonden.</source>
        <translation>Postfilen %1 beholdes: ikke alle dens filer blev sendt.</translation>
    </message>
    <message>
        <source>De naam van bestand %1 in %2 is geen geldige tekst; het bestand wordt niet verzonden.</source>
        <translation>Navnet på filen %1 i %2 er ikke gyldig tekst; filen sendes ikke.</translation>
    </message>
    <message>
        <source>Bestand %1 is al verzonden en niet gewijzigd; het wordt niet opnieuw verzonden.</source>
        <translation>Filen %1 er allerede sendt og ikke ændret; den sendes ikke igen.</translation>
    </message>
    <message>
        <source>Bezig met bestandsoverdracht</source>
        <translation>Overfører fil</translation>
    </message>
    <message>
        <source>Bezig met verzamelen te zenden EDI berichten</source>
        <translation>Samler EDI-meddelelser, der skal sendes</translation>
    </message>
    <message>
        <source>Communicatie afgebroken door gebruiker</source>
        <translation>Kommunikationen afbrudt af brugeren</translation>
    </message>
    <message>
        <source>Communicatie is afgesloten</source>
        <translation>Kommunikationen er afsluttet</translation>
    </message>
    <message>
        <source>DNS lookup</source>
        <translation>DNS-opslag</translation>
    </message>
    <message>
        <source>Einddatum   = </source>
        <translation>Slutdato   = </translation>
    </message>
    <message>
        <source>Fout van de server of de verbinding: %1</source>
        <translation>Fejl fra serveren eller forbindelsen: %1</translation>
    </message>
    <message>
        <source>Gebruiker   = </source>
        <translation>Bruger     = </translation>
    </message>
    <message>
        <source>Internet verbinding verbroken</source>
        <translation>Internetforbindelsen afbrudt</translation>
    </message>
    <message>
        <source>Klaar</source>
        <translation>Klar</translation>
    </message>
    <message>
        <source>Klaar voor data overdracht</source>
        <translation>Klar til dataoverførsel</translation>
    </message>
    <message>
        <source>Niet verbonden met de Server</source>
        <translation>Ikke forbundet med serveren</translation>
    </message>
    <message>
        <source>Ongeldige bestandsnaam in de bestandenlijst overgeslagen: %1</source>
        <translation>Ugyldigt filnavn i fillisten sprunget over: %1</translation>
    </message>
    <message>
        <source>Ophalen bestand </source>
        <translation>Henter fil </translation>
    </message>
    <message>
        <source>Ophalen bestandenlijst van de server.</source>
        <translation>Henter fillisten fra serveren.</translation>
    </message>
    <message>
        <source>Het register van verzonden bestanden kan niet worden gelezen; er wordt niets verzonden: %1</source>
        <translation>Registret over sendte filer kan ikke læses; intet sendes: %1</translation>
    </message>
    <message>
        <source>Bestand %1 wordt niet verzonden: het verzenden kan niet worden vastgelegd: %2</source>
        <translation>Filen %1 sendes ikke: afsendelsen kan ikke registreres: %2</translation>
    </message>
    <message>
        <source>Bestand %1 werd verzonden toen een eerdere sessie afbrak; het wordt opnieuw verzonden en kan twee keer aankomen.</source>
        <translation>Filen %1 blev sendt, da en tidligere session blev afbrudt; den sendes igen og kan ankomme to gange.</translation>
    </message>
    <message>
        <source>Het register van opgehaalde bestanden kan niet worden gelezen; er wordt niets opgehaald: %1</source>
        <translation>Registret over hentede filer kan ikke læses; intet hentes: %1</translation>
    </message>
    <message>
        <source>Bestand %1 was al opgehaald en geplaatst; het wordt alleen op de server verwijderd.</source>
        <translation>Filen %1 er allerede hentet og placeret; den slettes kun på serveren.</translation>
    </message>
    <message>
        <source>Het bewaarde sessienummer kan niet worden gelezen: %1</source>
        <translation>Det gemte sessionsnummer kan ikke læses: %1</translation>
    </message>
    <message>
        <source>Bestand %1 is opgehaald maar kan niet worden vastgelegd: %2</source>
        <translation>Filen %1 er hentet, men kan ikke registreres: %2</translation>
    </message>
    <message>
        <source>Bestand %1 is opgehaald maar kan niet worden vastgelegd; het blijft op de server: %2</source>
        <translation>Filen %1 er hentet, men kan ikke registreres; den bliver på serveren: %2</translation>
    </message>
    <message>
        <source>Map %1 kan niet worden gelezen: %2</source>
        <translation>Mappen %1 kan ikke læses: %2</translation>
    </message>
    <message>
        <source>Postbestand %1 kan niet worden gelezen: %2</source>
        <translation>Postfilen %1 kan ikke læses: %2</translation>
    </message>
    <message>
        <source>Sessie wordt afgebroken</source>
        <translation>Sessionen afbrydes</translation>
    </message>
    <message>
        <source>Verbinding wordt afgebroken</source>
        <translation>Forbindelsen afbrydes</translation>
    </message>
    <message>
        <source>Verbindings status #</source>
        <translation>Forbindelsesstatus #</translation>
    </message>
    <message>
        <source>Verbonden met Zelmor Server.</source>
        <translation>Forbundet med Zelmor-serveren.</translation>
    </message>
    <message>
        <source>Verbonden met de Server</source>
        <translation>Forbundet med serveren</translation>
    </message>
    <message>
        <source>Wacht op verbinding</source>
        <translation>Venter på forbindelse</translation>
    </message>
    <message>
        <source>Wachtwoord  = </source>
        <translation>Adgangskode = </translation>
    </message>
    <message>
        <source>Wachtwoord niet geldig of contract verlopen.</source>
        <translation>Adgangskode ugyldig eller kontrakt udløbet.</translation>
    </message>
    <message>
        <source>Wachtwoord verkeerd of contractdatum verstreken</source>
        <translation>Forkert adgangskode eller kontraktdato overskredet</translation>
    </message>
    <message>
        <source>Zend bestand </source>
        <translation>Sender fil </translation>
    </message>
    <message>
        <source>Open Poort</source>
        <translation>Åbner port</translation>
    </message>
    <message>
        <source>Poort Geopend</source>
        <translation>Port åbnet</translation>
    </message>
    <message>
        <source>Bezig met verbinding op te zetten</source>
        <translation>Opretter forbindelsen</translation>
    </message>
    <message>
        <source>Verbinding gemaakt</source>
        <translation>Forbindelse oprettet</translation>
    </message>
    <message>
        <source>Verbinding OK</source>
        <translation>Forbindelse OK</translation>
    </message>
    <message>
        <source>Controle inlog gegevens</source>
        <translation>Kontrollerer logindata</translation>
    </message>
    <message>
        <source>Hercontrole op de inloggegevens </source>
        <translation>Kontrollerer logindata igen </translation>
    </message>
    <message>
        <source>De terugbelfunktie wordt gestart</source>
        <translation>Tilbagekaldsfunktionen startes</translation>
    </message>
    <message>
        <source>Verander uw wachtwoord</source>
        <translation>Skift din adgangskode</translation>
    </message>
    <message>
        <source>Internet verbinding wordt gestart</source>
        <translation>Internetforbindelsen startes</translation>
    </message>
    <message>
        <source>De verbindingsnelheid wordt bepaald</source>
        <translation>Forbindelseshastigheden bestemmes</translation>
    </message>
    <message>
        <source>Controle gestart</source>
        <translation>Kontrol startet</translation>
    </message>
    <message>
        <source>Hercontrole gestart</source>
        <translation>Genkontrol startet</translation>
    </message>
    <message>
        <source>Inloggegevens OK</source>
        <translation>Logindata OK</translation>
    </message>
    <message>
        <source>De terugbelverbinding wordt voorbereid</source>
        <translation>Tilbagekaldsforbindelsen forberedes</translation>
    </message>
    <message>
        <source>Wacht op reset van de modem</source>
        <translation>Venter på nulstilling af modemmet</translation>
    </message>
    <message>
        <source>Wacht op terugbelllen van de server</source>
        <translation>Venter på at serveren ringer tilbage</translation>
    </message>
    <message>
        <source>Internet verbinding OK</source>
        <translation>Internetforbindelse OK</translation>
    </message>
    <message>
        <source>Start controle</source>
        <translation>Starter kontrol</translation>
    </message>
    <message>
        <source>Terugbelfunktie klaar</source>
        <translation>Tilbagekaldsfunktion færdig</translation>
    </message>
    <message>
        <source>Aanloggen op het netwerk</source>
        <translation>Logger på netværket</translation>
    </message>
    <message>
        <source>Interactief</source>
        <translation>Interaktiv</translation>
    </message>
    <message>
        <source>Hercontrole inloggevens</source>
        <translation>Genkontrol af logindata</translation>
    </message>
    <message>
        <source>Terugbelfunktie ingesteld door gebruiker</source>
        <translation>Tilbagekald indstillet af brugeren</translation>
    </message>
    <message>
        <source>Het wachtwoord is verlopen</source>
        <translation>Adgangskoden er udløbet</translation>
    </message>
    <message>
        <source>Verbonden met inbelserver</source>
        <translation>Forbundet med opkaldsserveren</translation>
    </message>
    <message>
        <source>Verbinding verbroken</source>
        <translation>Forbindelsen afbrudt</translation>
    </message>
    <message>
        <source>Bezig met uitpakken van : </source>
        <translation>Udpakker : </translation>
    </message>
    <message>
        <source>Bezig met uitvoeren van : </source>
        <translation>Kører : </translation>
    </message>
    <message>
        <source>Processing file </source>
        <translation>Behandler fil </translation>
    </message>
    <message>
        <source>Processing file : </source>
        <translation>Behandler fil : </translation>
    </message>
    <message>
        <source>Uitpakken bestand </source>
        <translation>Udpakker fil </translation>
    </message>
    <message>
        <source>User bestand </source>
        <translation>Brugerfil </translation>
    </message>
    <message>
        <source>Beschadigd archief %1 apart gezet als %2: %3</source>
        <translation>Beskadiget arkiv %1 lagt til side som %2: %3</translation>
    </message>
    <message>
        <source>Beschadigd archief %1 kan niet apart worden gezet: %2</source>
        <translation>Beskadiget arkiv %1 kan ikke lægges til side: %2</translation>
    </message>
    <message>
        <source>Archief %1 is niet verwerkt en blijft staan voor de volgende keer: %2</source>
        <translation>Arkiv %1 er ikke behandlet og gemmes til næste gang: %2</translation>
    </message>
    <message>
        <source>Doelmap van %1 geweigerd; het bestand is in %2 geplaatst</source>
        <translation>Destinationsmappe for %1 afvist; filen er placeret i %2</translation>
    </message>
    <message>
        <source>Instellingen</source>
        <translation>Indstillinger</translation>
    </message>
    <message>
        <source>Land</source>
        <translation>Land</translation>
    </message>
    <message>
        <source>Taal</source>
        <translation>Sprog</translation>
    </message>
    <message>
        <source>Zelmor ID</source>
        <translation>Zelmor-ID</translation>
    </message>
    <message>
        <source>Verbindingsmethode</source>
        <translation>Forbindelsesmetode</translation>
    </message>
    <message>
        <source>Nederland</source>
        <translation>Holland</translation>
    </message>
    <message>
        <source>Belgie</source>
        <translation>Belgien</translation>
    </message>
    <message>
        <source>United Kingdom</source>
        <translation>Storbritannien</translation>
    </message>
    <message>
        <source>Denmark</source>
        <translation>Danmark</translation>
    </message>
    <message>
        <source>Deutschland</source>
        <translation>Tyskland</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Andet land</translation>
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
        <translation>Opkaldsnummer</translation>
    </message>
    <message>
        <source>Geinstalleerde modems</source>
        <translation>Installerede modemer</translation>
    </message>
    <message>
        <source>Zelf modem gegevens instellen</source>
        <translation>Indstil selv modemoplysninger</translation>
    </message>
    <message>
        <source>Modem gegevens</source>
        <translation>Modemoplysninger</translation>
    </message>
    <message>
        <source>Communicatie poort</source>
        <translation>Kommunikationsport</translation>
    </message>
    <message>
        <source>Initialisatie commando</source>
        <translation>Initialiseringskommando</translation>
    </message>
    <message>
        <source>Bel commando</source>
        <translation>Opkaldskommando</translation>
    </message>
    <message>
        <source>Modem</source>
        <translation>Modem</translation>
    </message>
    <message>
        <source>Inbelnummer Zelmor 2</source>
        <translation>Opkaldsnummer Zelmor 2</translation>
    </message>
    <message>
        <source>Vaste Internet lijn (ADSL,Kabel etc)</source>
        <translation>Fast internetforbindelse (ADSL, kabel osv.)</translation>
    </message>
    <message>
        <source>Via inbel verbinding internet provider</source>
        <translation>Via opkaldsforbindelse hos en internetudbyder</translation>
    </message>
    <message>
        <source>Contract gegevens</source>
        <translation>Kontraktoplysninger</translation>
    </message>
    <message>
        <source>Eind datum </source>
        <translation>Slutdato </translation>
    </message>
    <message>
        <source>Aantal verbingen nog beschikbaar</source>
        <translation>Forbindelser der stadig er til rådighed</translation>
    </message>
    <message>
        <source>FTP-Poort</source>
        <translation>FTP-port</translation>
    </message>
    <message>
        <source>Alternatieve methode</source>
        <translation>Alternativ metode</translation>
    </message>
    <message>
        <source>Uitgebreide status</source>
        <translation>Udvidet status</translation>
    </message>
    <message>
        <source>Configureer modem : </source>
        <translation>Konfigurerer modem : </translation>
    </message>
    <message>
        <source>Modem antwoord niet.</source>
        <translation>Modemet svarer ikke.</translation>
    </message>
    <message>
        <source>Bel resultaat : </source>
        <translation>Opkaldsresultat : </translation>
    </message>
    <message>
        <source>Initializeer modem : </source>
        <translation>Initialiserer modem : </translation>
    </message>
    <message>
        <source>Initialisatie modem ok : </source>
        <translation>Modeminitialisering ok : </translation>
    </message>
    <message>
        <source>De verbinding werd afgebroken.</source>
        <translation>Forbindelsen blev afbrudt.</translation>
    </message>
    <message>
        <source>De poort kan niet worden geopend: %1</source>
        <translation>Porten kan ikke åbnes: %1</translation>
    </message>
    <message>
        <source>Zelmor Server geeft geen respons.</source>
        <translation>Zelmor-serveren svarer ikke.</translation>
    </message>
    <message>
        <source>Verbonden met de Zelmor Server.</source>
        <translation>Forbundet med Zelmor-serveren.</translation>
    </message>
    <message>
        <source>Server antwoord niet</source>
        <translation>Serveren svarer ikke</translation>
    </message>
    <message>
        <source>Controle gebruiker gegevens</source>
        <translation>Kontrollerer brugerdata</translation>
    </message>
    <message>
        <source>De inloggegevens zijn onjuist. De verbinding wordt verbroken.</source>
        <translation>Login-oplysningerne er forkerte. Forbindelsen afbrydes.</translation>
    </message>
    <message>
        <source>Geen goede verbinding met de server. De verbinding wordt verbroken.</source>
        <translation>Ingen god forbindelse med serveren. Forbindelsen afbrydes.</translation>
    </message>
    <message>
        <source>Ingelogd op de Zelmor Server : </source>
        <translation>Logget ind på Zelmor-serveren : </translation>
    </message>
    <message>
        <source>Het nieuwe sessienummer kan niet worden bewaard: %1</source>
        <translation>Det nye sessionsnummer kan ikke gemmes: %1</translation>
    </message>
    <message>
        <source>De inloggegevens zijn verkeerd ontvangen. De verbinding wordt verbroken.</source>
        <translation>Login-oplysningerne blev modtaget forkert. Forbindelsen afbrydes.</translation>
    </message>
    <message>
        <source>Bestand </source>
        <translation>Fil </translation>
    </message>
    <message>
        <source> wordt verzonden.</source>
        <translation> sendes.</translation>
    </message>
    <message>
        <source>De gegevens worden verwerkt op de Zelmor Server.</source>
        <translation>Dataene behandles på Zelmor-serveren.</translation>
    </message>
    <message>
        <source>Gegevens zijn verwerkt</source>
        <translation>Data er behandlet</translation>
    </message>
    <message>
        <source>Alle bestanden zijn overgezet.</source>
        <translation>Alle filer er overført.</translation>
    </message>
    <message>
        <source>Ontvang bestand : </source>
        <translation>Modtager fil : </translation>
    </message>
    <message>
        <source>Ongeldige bestandsnaam ontvangen; de verbinding wordt verbroken: %1</source>
        <translation>Ugyldigt filnavn modtaget; forbindelsen afbrydes: %1</translation>
    </message>
    <message>
        <source>Log bestanden</source>
        <translation>Logfiler</translation>
    </message>
    <message>
        <source>&amp;Sluitaf</source>
        <translation>&amp;Luk</translation>
    </message>
    <message>
        <source>Stuur de logbestanden naar de Helpdesk</source>
        <translation>Send logfilerne til helpdesken</translation>
    </message>
    <message>
        <source>Logbestanden van Zelmor gebruiker </source>
        <translation>Logfiler for Zelmor-bruger </translation>
    </message>
    <message>
        <source>Logbestanden van Zelmor gebruiker : </source>
        <translation>Logfiler for Zelmor-bruger : </translation>
    </message>
    <message>
        <source>Deze logbestanden zijn verstuurd door de Zelmor Client programma.</source>
        <translation>Disse logfiler er sendt af programmet Zelmor Client.</translation>
    </message>
    <message>
        <source>De logbestanden zijn verstuurd naar %1.</source>
        <translation>Logfilerne er sendt til %1.</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: %1</source>
        <translation>Logfilerne kunne ikke sendes: %1</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: mailserver %1 is niet bereikbaar (%2).</source>
        <translation>Logfilerne kunne ikke sendes: mailserveren %1 kan ikke nås (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: mailserver %1 heeft het bericht geweigerd (%2).</source>
        <translation>Logfilerne kunne ikke sendes: mailserveren %1 afviste beskeden (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: mailserver %1 antwoordde niet op tijd (%2).</source>
        <translation>Logfilerne kunne ikke sendes: mailserveren %1 svarede ikke i tide (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: de verbinding met mailserver %1 is verbroken (%2).</source>
        <translation>Logfilerne kunne ikke sendes: forbindelsen til mailserveren %1 blev afbrudt (%2).</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: het versturen is afgebroken.</source>
        <translation>Logfilerne kunne ikke sendes: afsendelsen blev afbrudt.</translation>
    </message>
    <message>
        <source>Dit bestand is te groot om helemaal te tonen: alleen het begin, met de nieuwste regels, staat hieronder (%1 van %2 kB). De mail aan de helpdesk bevat het hele bestand.</source>
        <translation>Denne fil er for stor til at blive vist helt: kun begyndelsen, med de nyeste linjer, vises nedenfor (%1 af %2 kB). Mailen til helpdesken indeholder hele filen.</translation>
    </message>
    <message>
        <source>Postbestand %1 is na het verzamelen geplaatst en wordt bij de volgende verzameling verwerkt.</source>
        <translation>Postfilen %1 blev lagt efter indsamlingen og behandles ved næste indsamling.</translation>
    </message>
    <message>
        <source>De bestandenlijst %1 kan niet worden gelezen: %2</source>
        <translation>Fillisten %1 kan ikke læses: %2</translation>
    </message>
    <message>
        <source>De bestandenlijst %1 kan niet worden opgeslagen: %2</source>
        <translation>Fillisten %1 kan ikke gemmes: %2</translation>
    </message>
    <message>
        <source>De overdracht is afgebroken; de server kan een afgebroken deel van het bestand hebben.</source>
        <translation>Overførslen blev afbrudt; serveren kan have en afkortet del af filen.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 wordt in het geheugen bewaard en voor het einde van de sessie opnieuw opgeslagen.</source>
        <translation>Brugerfilen %1 gemmes i hukommelsen og gemmes igen, før sessionen slutter.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 kan niet worden opgeslagen in %2: %3. De volgende aanmelding wordt geweigerd: de server heeft het nieuwe sessienummer uit dit bestand (%4) al uitgegeven.</source>
        <translation>Brugerfilen %1 kan ikke gemmes i %2: %3. Næste login vil blive afvist: serveren har allerede udstedt det nye sessionsnummer fra denne fil (%4).</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 is alsnog opgeslagen.</source>
        <translation>Brugerfilen %1 er alligevel blevet gemt.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 is niet verwerkt en blijft staan voor de volgende keer: %2</source>
        <translation>Brugerfil %1 er ikke behandlet og gemmes til næste gang: %2</translation>
    </message>
    <message>
        <source>De batchbestanden worden niet uitgevoerd: niet elk archief is uitgepakt.</source>
        <translation>Batchfilerne køres ikke: ikke alle arkiver blev pakket ud.</translation>
    </message>
    <message>
        <source>Dit bestand kan niet worden gelezen: %1</source>
        <translation>Denne fil kan ikke læses: %1</translation>
    </message>
    <message>
        <source>Dit bestand bevat binaire gegevens en kan niet worden getoond. De mail aan de helpdesk bevat het wel.</source>
        <translation>Denne fil indeholder binære data og kan ikke vises. Mailen til helpdesken indeholder den alligevel.</translation>
    </message>
    <message>
        <source>Sessie versleuteld (TLS)</source>
        <translation>Session krypteret (TLS)</translation>
    </message>
    <message>
        <source>Sessie niet versleuteld</source>
        <translation>Session ikke krypteret</translation>
    </message>
    <message>
        <source>Versleutelde verbinding (TLS) niet mogelijk: %1</source>
        <translation>Krypteret forbindelse (TLS) ikke mulig: %1</translation>
    </message>
    <message>
        <source>De server weigert de aanmelding zonder versleuteling: %1 (instelling [INTERNET] FTPTLS)</source>
        <translation>Serveren afviser login uden kryptering: %1 (indstilling [INTERNET] FTPTLS)</translation>
    </message>
    <message>
        <source>Versleuteling (TLS)</source>
        <translation>Kryptering (TLS)</translation>
    </message>
    <message>
        <source>Nooit</source>
        <translation>Aldrig</translation>
    </message>
    <message>
        <source>Als de server het aanbiedt</source>
        <translation>Når serveren tilbyder det</translation>
    </message>
    <message>
        <source>Altijd (verplicht)</source>
        <translation>Altid (påkrævet)</translation>
    </message>
    <message>
        <source>Bestand %1 is na %2 pogingen niet verzonden; het blijft staan voor een volgende sessie.</source>
        <translation>Filen %1 blev ikke sendt efter %2 forsøg; den bliver liggende til en senere session.</translation>
    </message>
    <message>
        <source>De inbelverbinding kan niet worden voorbereid: %1</source>
        <translation>Opkaldsforbindelsen kan ikke forberedes: %1</translation>
    </message>
    <message>
        <source>Bestand %1 is niet op de server verwijderd en wordt in een volgende sessie opnieuw opgehaald.</source>
        <translation>Filen %1 blev ikke slettet på serveren og hentes igen i en senere session.</translation>
    </message>
    <message>
        <source>De logbestanden konden niet worden verstuurd: de bibliotheek voor het versturen van mail kan niet worden geladen (%1).</source>
        <translation>Logfilerne kunne ikke sendes: biblioteket til afsendelse af e-mail kan ikke indlæses (%1).</translation>
    </message>
    <message>
        <source>De server weigert het nieuwe sessienummer; aanmelden met het vorige sessienummer.</source>
        <translation>Serveren afviser det nye sessionsnummer; logger på med det forrige sessionsnummer.</translation>
    </message>
    <message>
        <source>Aangemeld met het nieuwe sessienummer.</source>
        <translation>Logget på med det nye sessionsnummer.</translation>
    </message>
    <message>
        <source>Aangemeld met het vorige sessienummer.</source>
        <translation>Logget på med det forrige sessionsnummer.</translation>
    </message>
    <message>
        <source>De server weigert het sessienummer; aanmelden met het sessienummer uit een afgebroken sessie.</source>
        <translation>Serveren afviser sessionsnummeret; logger på med sessionsnummeret fra en afbrudt session.</translation>
    </message>
    <message>
        <source>Aangemeld met het sessienummer uit een afgebroken sessie.</source>
        <translation>Logget på med sessionsnummeret fra en afbrudt session.</translation>
    </message>
    <message>
        <source>Gebruikersbestand %1 kan niet worden opgeslagen; het nieuwe sessienummer is direct in de instellingen bewaard.</source>
        <translation>Brugerfilen %1 kan ikke gemmes; det nye sessionsnummer blev gemt i indstillingerne med det samme.</translation>
    </message>
</context>
</TS>
