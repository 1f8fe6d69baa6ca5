#pragma once

namespace Ctl
{

// kt40ctl's exit status, for scripts.
enum ExitCode : int {
    Done = 0,
    NoReply = 1,
    BadInput = 2,    // bad command line or settings file
    Exception = 3,   // the module answered with an exception
    PortFailed = 4,  // the port cannot be opened, or the connection was lost
    WriteFailed = 4, // a file cannot be written after the job (a full disk): nothing is left
    Differs = 5,     // a setting read back differs from what was written
    Stopped = 130,   // stopped by Ctrl-C, as a shell reports it (128 + SIGINT)
};

} // namespace Ctl
