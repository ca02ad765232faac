// What one update session knows, built fresh by each DownloadUpdates: the
// lists it was given and the tables parsed from them, the settings read for
// it, the runs' outcomes, the journal and the texts it builds. Nothing of one
// session reaches the next except through the control state (ControlState.h).
// Every core function takes the record it works on as an argument, so tests
// hand in sessions of their own.
#pragma once

#include "Records.h"

#include <QSet>
#include <QString>
#include <cstdint>

namespace veltoweb {

struct SessionState {
    QString uList;                  // the update list DownloadUpdates was given
    QString sList;                  // the site list DownloadUpdates was given
    QString downloadPath;           // the download folder, fixed once the session checked it
    bool cancelRequested = false;   // stop asked for ("Stop !", CancelUpdate, "No" to the low-speed question)
    bool abortOnError = false;      // a run ended on an error the user would not retry
    QString defaultSiteBase;        // the base of the fallback site's URL
    Table<UpdateEntry> updates;
    Table<FileEntry> files;
    Table<SiteEntry> sites;
    QString predefSite;             // the setting PredefSite, read for this session
    bool requireDigest = false;     // every update entry must carry a sha256= word (setting RequireDigest)
    // The site the runs fetch from: 1 after the parse, moved on by the low-speed
    // rule and by failed openings; the next update's run starts from it.
    int curSite = 0;
    bool completionMode = false;    // the current run completes an update an earlier session left partial
    Table<UpdateEntry> results;     // one entry per run, for the report
    Table<FileEntry> resultFiles;   // the files each run finished, for the report
    int reportRuns = 0;
    int lowSpeedDelay = 0;
    int lowSpeedMin = 0;
    float lowSpeedFraction = 0;
    int64_t maxRate = 0;  // the receive-rate cap the engine applies, bytes per second; 0 none (RateCap.h)
    int parallel = 1;     // transfers a run keeps in flight together (FetchAhead.h); 1 one at a time
    Table<JournalEntry> journal;
    // The case-folded names of the files whose copy in the download folder was
    // verified good in this session and not rewritten since: a later update
    // listing the same file checks that copy instead of fetching it again.
    QSet<QString> verifiedFiles;
    DateTime sessionStart = 0;
    int runCount = 0;
    QString historyText;  // one entry per update downloaded: the second half of DownloadUpdates' answer
    QString reportText;
    QString resultText;
};

}  // namespace veltoweb
