/* A Qor peer for the benchmarks: it answers from frames encoded beforehand,
 * so that a round trip measures the client and the wire, not a server.
 *
 *     qor_peer DIR
 *
 * Listens on 127.0.0.1 on a port of its own choosing, prints "PORT <n>" and
 * serves one connection after the other until its parent goes away.  DIR
 * holds whole frames (20-byte header and payload), written by bench/frames.py:
 *
 *   login.frame           the answer to any login frame
 *   <action>.frames       the frames that answer a request naming <action>
 *   <action>.ask          (optional) makes <action> a sink: after its
 *                         .frames, this data request goes out, and again
 *                         after every data answer that carries a non-empty
 *                         "datablob" result; the first answer without one
 *                         is followed by <action>.final.
 *
 * The peer reads every byte the client sends, but decodes no more of a
 * payload than the action name and the presence of a data piece: a scan of
 * the protobuf wire format, not a full parse.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback.h"

enum { HEADER_SIZE = 20, MAX_PAYLOAD = 16 * 1024 * 1024, MAX_ACTIONS = 32 };

typedef struct {
    unsigned char* bytes;
    size_t size;
} Blob;

typedef struct {
    char name[128];
    Blob frames, ask, final;
} Action;

static Blob login_frame;
static Action actions[MAX_ACTIONS];
static int action_count;

static int read_file(const char* path, Blob* out) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return 0;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    out->bytes = malloc(size > 0 ? (size_t)size : 1);
    out->size = fread(out->bytes, 1, (size_t)size, f);
    fclose(f);
    return out->size == (size_t)size;
}

static Action* find_action(const char* name, size_t length) {
    for (int i = 0; i < action_count; ++i)
        if (strlen(actions[i].name) == length && memcmp(actions[i].name, name, length) == 0) return &actions[i];
    return NULL;
}

static int load_action(const char* dir, const char* name, size_t length) {
    if (action_count == MAX_ACTIONS || length >= sizeof actions[0].name) return 0;
    Action* a = &actions[action_count];
    memcpy(a->name, name, length);
    a->name[length] = 0;
    char path[4096];
    snprintf(path, sizeof path, "%s/%s.frames", dir, a->name);
    if (!read_file(path, &a->frames)) return 0;
    snprintf(path, sizeof path, "%s/%s.ask", dir, a->name);
    if (read_file(path, &a->ask)) {
        snprintf(path, sizeof path, "%s/%s.final", dir, a->name);
        if (!read_file(path, &a->final)) return 0;
    }
    ++action_count;
    return 1;
}

static uint32_t le32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The protobuf wire format, just far enough to step over fields. */
static int read_varint(const unsigned char** p, const unsigned char* end, uint64_t* value) {
    uint64_t v = 0;
    for (int shift = 0; *p < end && shift < 64; shift += 7) {
        unsigned char byte = *(*p)++;
        v |= (uint64_t)(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            *value = v;
            return 1;
        }
    }
    return 0;
}

/* Finds length-delimited field `field` at the top level of a message. */
static int find_bytes_field(const unsigned char* p, const unsigned char* end, uint32_t field,
                            const unsigned char** start, size_t* length) {
    while (p < end) {
        uint64_t key, value;
        if (!read_varint(&p, end, &key)) return 0;
        switch (key & 7) {
        case 0:
            if (!read_varint(&p, end, &value)) return 0;
            break;
        case 1:
            p += 8;
            break;
        case 5:
            p += 4;
            break;
        case 2:
            if (!read_varint(&p, end, &value) || value > (uint64_t)(end - p)) return 0;
            if ((key >> 3) == field) {
                *start = p;
                *length = (size_t)value;
                return 1;
            }
            p += value;
            break;
        default:
            return 0;
        }
    }
    return 0;
}

/* A data answer (qor.Response) carries a piece when one of its results
 * (field 2) holds a non-empty blob_value (field 8). */
static int answer_has_piece(const unsigned char* p, const unsigned char* end) {
    const unsigned char* result;
    size_t length;
    while (find_bytes_field(p, end, 2, &result, &length)) {
        const unsigned char* blob;
        size_t blob_length;
        if (find_bytes_field(result, result + length, 8, &blob, &blob_length) && blob_length > 0) return 1;
        p = result + length;
    }
    return 0;
}

/* The bytes read from the client and not yet served: a read takes whatever
 * has arrived, so that a frame and its header, or several frames, come in
 * one call, as the echo baseline's do. */
typedef struct {
    unsigned char* bytes;
    size_t start, end;
} Input;

static int fill_to(int fd, Input* in, size_t wanted) {
    if (in->end - in->start >= wanted) return 1;
    memmove(in->bytes, in->bytes + in->start, in->end - in->start);
    in->end -= in->start;
    in->start = 0;
    while (in->end < wanted) {
        ssize_t got = recv(fd, in->bytes + in->end, HEADER_SIZE + MAX_PAYLOAD - in->end, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        in->end += (size_t)got;
    }
    return 1;
}

static void serve(int fd, const char* dir) {
    static unsigned char* buffer;
    if (buffer == NULL) buffer = malloc(HEADER_SIZE + MAX_PAYLOAD);
    Input in = {buffer, 0, 0};
    Action* sink = NULL;
    while (fill_to(fd, &in, HEADER_SIZE)) {
        const unsigned char* header = in.bytes + in.start;
        uint32_t type = le32(header + 4), tag = le32(header + 8), length = le32(header + 16);
        if (memcmp(header, "QORF", 4) != 0 || length > MAX_PAYLOAD) return;
        if (!fill_to(fd, &in, HEADER_SIZE + length)) return;
        const unsigned char* payload = in.bytes + in.start + HEADER_SIZE;
        in.start += HEADER_SIZE + length;
        const unsigned char* reply = NULL;
        size_t reply_size = 0;
        if (type == 1) {
            reply = login_frame.bytes;
            reply_size = login_frame.size;
        } else if (type == 2 && tag == 2) {
            const unsigned char* name;
            size_t name_length;
            if (!find_bytes_field(payload, payload + length, 1, &name, &name_length)) return;
            Action* a = find_action((const char*)name, name_length);
            if (a == NULL && !load_action(dir, (const char*)name, name_length)) {
                fprintf(stderr, "qor_peer: no frames for action %.*s\n", (int)name_length, name);
                return;
            }
            if (a == NULL) a = &actions[action_count - 1];
            if (!write_all(fd, a->frames.bytes, a->frames.size)) return;
            if (a->ask.size > 0) {
                sink = a;
                reply = a->ask.bytes;
                reply_size = a->ask.size;
            }
        } else if (type == 3 && tag == 4 && sink != NULL) {
            if (answer_has_piece(payload, payload + length)) {
                reply = sink->ask.bytes;
                reply_size = sink->ask.size;
            } else {
                reply = sink->final.bytes;
                reply_size = sink->final.size;
                sink = NULL;
            }
        }
        if (reply_size > 0 && !write_all(fd, reply, reply_size)) return;
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: qor_peer DIR\n");
        return 2;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/login.frame", argv[1]);
    if (!read_file(path, &login_frame)) {
        fprintf(stderr, "qor_peer: cannot read %s\n", path);
        return 1;
    }
    int listener = listen_on_loopback("qor_peer");
    if (listener < 0) return 1;
    for (;;) {
        int fd = accept(listener, NULL, NULL);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        no_delay(fd);
        serve(fd, argv[1]);
        close(fd);
    }
}
