// Starts other programs (notification programs, sound players) as processes
// of their own: an argument vector, never a shell; none of our descriptors
// beyond the standard ones; every child reaped by one watcher thread for
// all of them (through process descriptors), so no zombie is left, no
// SIGCHLD handler is needed and many programs cost no more threads than one.
#pragma once

#include <sys/types.h>

#include <future>
#include <string>
#include <vector>

// The values that the placeholders of a notification program's parameters
// stand for. An empty value leaves its placeholder as it stands.
struct ProgramPlaceholders {
    std::string m_EventType; // [ET] the event kind's name
    std::string m_LogGroup; // [LG] the level's log group name
    std::string m_LogLevel; // [LL] the level's name
    std::string m_Name; // [NM] the object name
    std::string m_ObjectType; // [OT] "Device" (string 109), "Network" (string 110) or empty
    std::string m_Time; // [TM] the event time, format "%a %d %b %H:%M" (string 267)
};

// Splits `parameters` into words at white space and replaces each
// placeholder inside a word by its value. A value with blanks or shell
// characters stays inside its one word and is not scanned again.
std::vector<std::string> ExpandProgramParameters(const std::string& parameters, const ProgramPlaceholders& values);

// A started child: its process id and its wait status once it has been
// reaped (-1 when it could not be waited for).
struct LaunchedProgram {
    pid_t m_Pid = -1;
    std::shared_future<int> m_Exit;
};

// Starts `program` (a path, not looked up on PATH) with `arguments` after the
// program name, the caller's environment and current folder, standard input
// from /dev/null and, with `silenceOutput`, standard output and errors to
// /dev/null too. Returns false with `error` set to "Cannot start program: "
// and the system's text for the cause when it cannot be started; `launched`,
// when given, receives the child.
bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments, std::string& error,
                   LaunchedProgram* launched = nullptr, bool silenceOutput = false);
