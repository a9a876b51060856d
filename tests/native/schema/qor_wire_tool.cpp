// Speaks the "qor" wire format through protobuf-c, for tests whose other
// side is a different implementation of the same schema.
//
//   qor_wire_tool samples       one line per sample: its name, its message
//   qor_wire_tool pack NAME     the sample NAME in wire form on stdout
//   qor_wire_tool unpack TYPE   decodes stdin as the message TYPE (full
//                               name, "qor.Value") and writes its fields in
//                               the form of qor_text_dump.h
//
// Exit status: 0 done, 1 input that does not decode, 2 wrong use.
#include <cstdio>
#include <vector>

#include "qor_messages.h"
#include "qor_samples.h"
#include "qor_text_dump.h"

namespace {

int usage() {
    std::fputs("usage: qor_wire_tool samples | pack NAME | unpack TYPE\n", stderr);
    return 2;
}

std::vector<uint8_t> readAll(std::FILE* in) {
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) data.insert(data.end(), chunk, chunk + got);
    return data;
}

int listSamples() {
    for (const auto& sample : qorSamples()) std::printf("%s %s\n", sample.name, sample.descriptor->name);
    return 0;
}

int packSample(const char* name) {
    const QorSample* sample = findQorSample(name);
    if (!sample) {
        std::fprintf(stderr, "no sample named %s\n", name);
        return 2;
    }
    const std::vector<uint8_t> wire = sample->pack();
    return std::fwrite(wire.data(), 1, wire.size(), stdout) == wire.size() ? 0 : 1;
}

int unpackMessage(const char* type) {
    const ProtobufCMessageDescriptor* descriptor = findQorMessage(type);
    if (!descriptor) {
        std::fprintf(stderr, "no message named %s\n", type);
        return 2;
    }
    const std::vector<uint8_t> wire = readAll(stdin);
    ProtobufCMessage* message = protobuf_c_message_unpack(descriptor, nullptr, wire.size(), wire.data());
    if (!message) {
        std::fprintf(stderr, "input does not decode as %s\n", type);
        return 1;
    }
    const std::string text = dumpQorMessage(*message);
    protobuf_c_message_free_unpacked(message, nullptr);
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "samples") return listSamples();
    if (argc == 3 && std::string_view(argv[1]) == "pack") return packSample(argv[2]);
    if (argc == 3 && std::string_view(argv[1]) == "unpack") return unpackMessage(argv[2]);
    return usage();
}
