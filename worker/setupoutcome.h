// How a run of the worker ended, and what each ending means for the program
// around it. One table decides whether the dialog closes by itself, whether
// the run counts as failed (the dialog then points at the setup log) and the
// process's exit status, so the dialog, main and the checker cannot disagree.
#pragma once

enum class SetupOutcome {
    NotRun,
    ServiceUnavailable, // the query failed or its answer had no entries
    NothingNewer,       // the service offered nothing to download
    Installed,          // an attempt verified every file and ran the installer
    VerifiedOnly,       // every file passed, starting the installer was switched off
    TransferFailed,     // the download call failed or its answer held no package
    VerificationFailed, // a file failed its checks in the last attempt
    LaunchFailed,       // every file passed, but the package holds no installer or the
                        // shell could not start it
    InstallerUntrusted, // the installer's signature failed the publisher check
    Stopped,            // a stop request ended the attempts
};

struct SetupEnding {
    // The dialog closes itself after the last line; otherwise its lines stay
    // on screen until the user closes it.
    bool closesDialog;
    // Something went wrong that the user has to know about.
    bool failed;
};

SetupEnding endingOf(SetupOutcome outcome);

// 1 for a failed run, 0 otherwise (a stopped or never started run included).
int exitStatusOf(SetupOutcome outcome);

// The outcome's name in the setup log.
const char *outcomeName(SetupOutcome outcome);
