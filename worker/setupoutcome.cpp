/*
 * Turns each SetupOutcome into its dialog and failure flags, its exit status and its log name; the
 * exit status is read from endingOf's failed flag, so one switch decides both.
 */
#include "setupoutcome.h"

SetupEnding endingOf(SetupOutcome outcome)
{
    switch (outcome) {
    case SetupOutcome::Installed:
        // Only a run whose installer was started closes the dialog by itself.
        return {true, false};
    case SetupOutcome::NotRun:
    case SetupOutcome::NothingNewer:
    case SetupOutcome::VerifiedOnly:
    case SetupOutcome::Stopped:
        // Not failed: the lines stay on screen and the exit status is 0.
        return {false, false};
    case SetupOutcome::ServiceUnavailable:
    case SetupOutcome::TransferFailed:
    case SetupOutcome::VerificationFailed:
    case SetupOutcome::LaunchFailed:
    case SetupOutcome::InstallerUntrusted:
        return {false, true};
    }
    // A value outside the listed members counts as a failure.
    return {false, true};
}

int exitStatusOf(SetupOutcome outcome)
{
    return endingOf(outcome).failed ? 1 : 0;
}

const char *outcomeName(SetupOutcome outcome)
{
    switch (outcome) {
    case SetupOutcome::NotRun:
        return "not run";
    case SetupOutcome::ServiceUnavailable:
        return "service unavailable";
    case SetupOutcome::NothingNewer:
        return "nothing newer";
    case SetupOutcome::Installed:
        return "installer ran";
    case SetupOutcome::VerifiedOnly:
        return "files verified, nothing started";
    case SetupOutcome::TransferFailed:
        return "transfer failed";
    case SetupOutcome::VerificationFailed:
        return "verification failed";
    case SetupOutcome::LaunchFailed:
        return "installer could not be started";
    case SetupOutcome::InstallerUntrusted:
        return "installer's signature refused";
    case SetupOutcome::Stopped:
        return "stopped";
    }
    // Reached only for a value outside the listed members.
    return "unknown";
}
