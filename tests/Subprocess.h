// Subprocess.h: runs a program in a process of its own, with changes to its environment and a
// time limit, and collects what it prints.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvik_test {

struct RunResult {
    int status;  // the exit status, or -1 when the program was killed (by the time limit, say)
    std::string output;
};

// Environment changes are NAME=VALUE to set, or NAME alone to remove.
inline RunResult Run(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment = {}, unsigned seconds = 20) {
    int out[2];
    if (::pipe(out) != 0) return {-1, "pipe failed"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        for (const std::string& change : environment) {
            const std::size_t equals = change.find('=');
            if (equals == std::string::npos) {
                ::unsetenv(change.c_str());
            } else {
                ::setenv(change.substr(0, equals).c_str(), change.c_str() + equals + 1, 1);
            }
        }
        // A program of the build runs under the emulator that runs the tests, if any.
        std::vector<std::string> command;
        for (std::string rest = TEST_EMULATOR; !rest.empty();) {
            const std::size_t space = rest.find(' ');
            command.push_back(rest.substr(0, space));
            rest = space == std::string::npos ? "" : rest.substr(space + 1);
        }
        command.insert(command.end(), argv.begin(), argv.end());
        std::vector<char*> args;
        for (const std::string& arg : command) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::alarm(seconds);  // kept across exec: a program that hangs is killed
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(output)};
}

}  // namespace tarvik_test
