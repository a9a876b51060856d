/* The wire's own cost, for the benchmarks' baselines: plain sockets on
 * loopback between two processes, with nothing encoded or decoded.
 *
 *     raw_loopback echo-server          echoes every byte back
 *     raw_loopback sink-server          reads until the client shuts its side
 *                                       down, then answers one byte
 *     raw_loopback echo PORT SIZE N     N round trips of SIZE bytes each;
 *                                       prints the seconds of one round trip
 *     raw_loopback copy PORT SIZE       writes SIZE bytes in 64 KiB writes
 *                                       and waits for the sink's byte;
 *                                       prints the seconds it took
 *
 * A server prints "PORT <n>" and serves one client after the other until
 * its parent goes away.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "loopback.h"

enum { CHUNK = 64 * 1024 };

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int read_all(int fd, char* into, size_t size) {
    while (size > 0) {
        ssize_t got = recv(fd, into, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        into += got;
        size -= (size_t)got;
    }
    return 1;
}


/* Writes a request whole and reads its echo whole.  The echo server answers
 * while the request is still being written, so once the socket buffers are
 * full the echo is read in between: a request larger than the buffers would
 * otherwise stall both sides.  A request that fits goes out in one send. */
static int echo_round(int fd, const char* out, char* in, size_t size) {
    size_t sent = 0, got = 0;
    while (sent < size) {
        ssize_t n = send(fd, out + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return 0;
        n = recv(fd, in + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        got += (size_t)n;
    }
    return read_all(fd, in + got, size - got);
}


static int serve(int echo) {
    int listener = listen_on_loopback("raw_loopback");
    if (listener < 0) return 1;
    char* buffer = malloc(CHUNK);
    for (;;) {
        int fd = accept(listener, NULL, NULL);
        if (fd < 0) continue;
        no_delay(fd);
        ssize_t got;
        while ((got = recv(fd, buffer, CHUNK, 0)) > 0)
            if (echo && !write_all(fd, buffer, (size_t)got)) break;
        if (!echo) write_all(fd, "k", 1);
        close(fd);
    }
}

static int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((unsigned short)port),
                                  .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    if (connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
        perror("raw_loopback: connect");
        exit(1);
    }
    no_delay(fd);
    return fd;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "echo-server") == 0) return serve(1);
    if (argc == 2 && strcmp(argv[1], "sink-server") == 0) return serve(0);
    if (argc == 5 && strcmp(argv[1], "echo") == 0) {
        int fd = connect_to(atoi(argv[2]));
        size_t size = strtoull(argv[3], NULL, 10);
        long rounds = atol(argv[4]);
        char* out = calloc(size, 1);
        char* in = malloc(size);
        /* One round trip before the clock starts, as the client's first
         * call also warms its connection. */
        if (!echo_round(fd, out, in, size)) return 1;
        double start = now();
        for (long i = 0; i < rounds; ++i) {
            /* Written whole, then read whole, as a request and its answer. */
            if (!echo_round(fd, out, in, size)) return 1;
        }
        printf("%.9f\n", (now() - start) / (double)rounds);
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "copy") == 0) {
        int fd = connect_to(atoi(argv[2]));
        size_t size = strtoull(argv[3], NULL, 10);
        char* chunk = calloc(CHUNK, 1);
        double start = now();
        for (size_t left = size; left > 0;) {
            size_t n = left < CHUNK ? left : CHUNK;
            if (!write_all(fd, chunk, n)) return 1;
            left -= n;
        }
        shutdown(fd, SHUT_WR);
        char ack;
        if (!read_all(fd, &ack, 1)) return 1;
        printf("%.9f\n", now() - start);
        return 0;
    }
    fprintf(stderr, "usage: raw_loopback echo-server | sink-server | echo PORT SIZE N | copy PORT SIZE\n");
    return 2;
}
