// An emulated long, lossy link between two network interfaces that carry no
// addresses: every Ethernet frame received on one is sent out of the other
// after a fixed delay, and a share of the frames is dropped at random. The
// rate limit is the interfaces' own queueing discipline (tbf), which the
// frames sent here pass through. Used by bench/link.sh inside a network
// namespace of its own; needs CAP_NET_RAW.
//
//   bench_linkrelay IF_A IF_B DELAY_MS LOSS SEED STATS_FILE
//
// Signals: SIGUSR1 writes the counters to STATS_FILE; SIGHUP restarts the
// random sequence from SEED and clears the counters (so every timed run meets
// the same sequence); SIGUSR2 turns the random loss off or on again;
// SIGTERM and SIGINT end the relay.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFrameMax = 2048;         // an MTU-sized frame and then some (offloads are off)
constexpr size_t kQueueMax = 200000;       // frames held per direction before more are dropped
constexpr int kSendBuffer = 8 * 1024 * 1024;

volatile sig_atomic_t gDump = 0, gReseed = 0, gToggle = 0, gQuit = 0;

void onSignal(int sig)
{
    if (sig == SIGUSR1)
        gDump = 1;
    else if (sig == SIGHUP)
        gReseed = 1;
    else if (sig == SIGUSR2)
        gToggle = 1;
    else
        gQuit = 1;
}

int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Frame {
    int64_t due;
    uint16_t len;
    unsigned char data[kFrameMax];
};

class Random {
public:
    void seed(uint64_t s) { state_ = s ? s : 0x9E3779B97F4A7C15ull; }
    double next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return double((state_ * 2685821657736338717ull) >> 11) / double(1ull << 53);
    }

private:
    uint64_t state_ = 1;
};

// One direction: frames read from `in` leave through `out` once due.
struct Direction {
    int in = -1;
    int outIndex = 0;
    int out = -1;
    std::deque<Frame> queue;
    Random random;  // its own sequence: the other direction's traffic does not shift it
    uint64_t received = 0, forwarded = 0, lost = 0, queueDrops = 0;
};

int openPort(const char *name, int &index)
{
    index = static_cast<int>(if_nametoindex(name));
    if (index == 0) {
        std::fprintf(stderr, "linkrelay: no interface %s\n", name);
        std::exit(1);
    }
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd < 0) {
        std::perror("linkrelay: socket");
        std::exit(1);
    }
    sockaddr_ll addr{};
    addr.sll_family = AF_PACKET;
    addr.sll_protocol = htons(ETH_P_ALL);
    addr.sll_ifindex = index;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        std::perror("linkrelay: bind");
        std::exit(1);
    }
    // Frames sent here must not come back in as received ones.
    const int one = 1;
    if (setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one) != 0) {
        std::perror("linkrelay: PACKET_IGNORE_OUTGOING");
        std::exit(1);
    }
    packet_mreq mr{};
    mr.mr_ifindex = index;
    mr.mr_type = PACKET_MR_PROMISC;
    if (setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &mr, sizeof mr) != 0) {
        std::perror("linkrelay: promiscuous mode");
        std::exit(1);
    }
    // The queueing discipline, not this socket's buffer, is where frames wait for the rate.
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &kSendBuffer, sizeof kSendBuffer) != 0)
        (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
    return fd;
}

void receive(Direction &d, int64_t delayNs, double loss)
{
    for (;;) {
        if (d.queue.size() >= kQueueMax) {
            unsigned char sink[kFrameMax];
            if (recv(d.in, sink, sizeof sink, 0) < 0)
                return;
            ++d.queueDrops;
            continue;
        }
        d.queue.emplace_back();
        Frame &f = d.queue.back();
        const ssize_t n = recv(d.in, f.data, sizeof f.data, MSG_TRUNC);
        if (n < 0 || n > static_cast<ssize_t>(sizeof f.data)) {
            d.queue.pop_back();
            if (n < 0)
                return;
            continue;  // a frame larger than any MTU: an offload left on
        }
        ++d.received;
        if (loss > 0 && d.random.next() < loss) {
            d.queue.pop_back();
            ++d.lost;
            continue;
        }
        f.len = static_cast<uint16_t>(n);
        f.due = nowNs() + delayNs;
    }
}

// Sends the frames that are due; false when the socket is full (wait for POLLOUT).
bool sendDue(Direction &d, int64_t now)
{
    while (!d.queue.empty() && d.queue.front().due <= now) {
        const Frame &f = d.queue.front();
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_ifindex = d.outIndex;
        to.sll_halen = ETH_ALEN;
        std::memcpy(to.sll_addr, f.data, ETH_ALEN);
        const ssize_t w = sendto(d.out, f.data, f.len, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        if (w < 0 && (errno == EAGAIN || errno == EINTR))
            return false;
        if (w < 0)
            ++d.queueDrops;  // ENOBUFS: the rate limiter's queue is full, as a router's would be
        else
            ++d.forwarded;
        d.queue.pop_front();
    }
    return true;
}

void dump(const char *path, const Direction &ab, const Direction &ba, bool lossOn)
{
    FILE *f = std::fopen(path, "w");
    if (!f)
        return;
    std::fprintf(f, "a_to_b received %llu forwarded %llu lost %llu queue_drops %llu\n",
                 (unsigned long long)ab.received, (unsigned long long)ab.forwarded, (unsigned long long)ab.lost,
                 (unsigned long long)ab.queueDrops);
    std::fprintf(f, "b_to_a received %llu forwarded %llu lost %llu queue_drops %llu\n",
                 (unsigned long long)ba.received, (unsigned long long)ba.forwarded, (unsigned long long)ba.lost,
                 (unsigned long long)ba.queueDrops);
    std::fprintf(f, "loss %s\n", lossOn ? "on" : "off");
    std::fclose(f);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s IF_A IF_B DELAY_MS LOSS SEED STATS_FILE\n", argv[0]);
        return 64;
    }
    const int64_t delayNs = static_cast<int64_t>(std::atof(argv[3]) * 1e6);
    const double loss = std::atof(argv[4]);
    const uint64_t seed = std::strtoull(argv[5], nullptr, 10);
    const char *stats = argv[6];

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    for (int sig : {SIGUSR1, SIGUSR2, SIGHUP, SIGTERM, SIGINT})
        sigaction(sig, &sa, nullptr);

    Direction ab, ba;
    int indexA = 0, indexB = 0;
    ab.in = openPort(argv[1], indexA);
    ba.in = openPort(argv[2], indexB);
    ab.out = ba.in;
    ab.outIndex = indexB;
    ba.out = ab.in;
    ba.outIndex = indexA;

    ab.random.seed(seed);
    ba.random.seed(seed + 1);
    bool lossOn = true;
    bool blockedAb = false, blockedBa = false;
    while (!gQuit) {
        if (gReseed) {
            gReseed = 0;
            ab.random.seed(seed);
            ba.random.seed(seed + 1);
            ab.received = ab.forwarded = ab.lost = ab.queueDrops = 0;
            ba.received = ba.forwarded = ba.lost = ba.queueDrops = 0;
        }
        if (gToggle) {
            gToggle = 0;
            lossOn = !lossOn;
        }
        if (gDump) {
            gDump = 0;
            dump(stats, ab, ba, lossOn);
        }
        const int64_t now = nowNs();
        blockedAb = !sendDue(ab, now);
        blockedBa = !sendDue(ba, now);
        int64_t next = now + 1000000000;
        for (const Direction *d : {&ab, &ba})
            if (!d->queue.empty() && d->queue.front().due < next)
                next = d->queue.front().due;
        pollfd p[2] = {{ab.in, POLLIN, 0}, {ba.in, POLLIN, 0}};
        // A full socket waits for room as well as for frames.
        if (blockedBa)
            p[0].events |= POLLOUT;
        if (blockedAb)
            p[1].events |= POLLOUT;
        const int64_t waitNs = (blockedAb || blockedBa) ? 1000000 : std::max<int64_t>(0, next - nowNs());
        timespec timeout{static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000)};
        if (ppoll(p, 2, &timeout, nullptr) < 0 && errno != EINTR) {
            std::perror("linkrelay: ppoll");
            return 1;
        }
        const double p_loss = lossOn ? loss : 0.0;
        receive(ab, delayNs, p_loss);
        receive(ba, delayNs, p_loss);
    }
    dump(stats, ab, ba, lossOn);
    return 0;
}
