// Serves the files the C clients expect, runs a client with the server's base
// URL, a scratch folder and the launcher's further arguments, and returns its
// exit status: engine_c_launcher CLIENT [ARG...].
#include "TestServer.h"

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using veltoweb::test::Reply;
using veltoweb::test::TestServer;

namespace {

// Byte i of every body the client checks is i % 251.
std::string body(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i % 251);
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIENT [ARG...]\n", argv[0]);
        return 2;
    }
    char scratch[] = "/tmp/veltowebeng-c-XXXXXX";
    if (!::mkdtemp(scratch))
        return 2;

    int status = 2;
    {
        TestServer server;
        server.serve("/empty.bin", body(0));
        server.serve("/small.bin", body(2048));
        server.serve("/big.bin", body(3 * 1024 * 1024 + 5));
        Reply stall = Reply::bytes(body(100000));
        stall.stallAfter = 1500;
        server.serve("/stall.bin", stall);
        server.serve("/ftp", Reply::redirect("ftp://127.0.0.1/small.bin"));
        server.serve("/moved", Reply::redirect("/small.bin"));
        Reply held = Reply::bytes(body(100));
        held.holdHeaders = true;
        server.serve("/held.bin", held);

        const std::string base = server.url("");
        std::vector<char *> args = {argv[1], const_cast<char *>(base.c_str()), scratch};
        args.insert(args.end(), argv + 2, argv + argc);
        args.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[1], nullptr, nullptr, args.data(), environ) == 0) {
            int ws = 0;
            if (::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws))
                status = WEXITSTATUS(ws);
        }
    }
    const std::string rm = std::string("rm -rf '") + scratch + "'";
    if (std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", scratch);
    return status;
}
