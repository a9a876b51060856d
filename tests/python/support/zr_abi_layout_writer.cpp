// Writes the Python module zr_abi_layout: the sizes of the kernel's tables,
// objects and records and the offset and size of each of their named
// members, as the compiler lays them out from kernel/zr_abi.h (and the
// connection's option entry from qor/connection.h), and the headers' constants that the Python tests hand to the kernel or expect from
// it.  The Python tests that drive the kernel through ctypes take every slot
// number and offset from there, so that a change to the header moves them
// too.
//
// Usage: zr_abi_layout_writer OUTPUT.py
#include <cstddef>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/zr_abi.h"
#include "qor/connection.h"

namespace {

// One named member: its byte offset and size as the compiler lays them out.
struct Member {
    const char* name;
    size_t offset;
    size_t size;
};

// A type's name, its sizeof and its members in listed order; that order is the order of the
// printed attributes.
struct Record {
    const char* name;
    size_t size;
    std::vector<Member> members;
};

// The value is widened to long long so one pair of printf formats serves every constant.
struct Constant {
    const char* name;
    long long value;
};

// Stringizing keeps the Python attribute name equal to the C member name. sizeof(record::member)
// needs no object because sizeof does not evaluate its operand.
#define MEMBER(record, member) Member{#member, offsetof(record, member), sizeof(record::member)}
// M only works inside RECORD, whose lambda defines the alias Type that M names.
#define M(member) MEMBER(Type, member)
// The record with the members listed, each given as M(name).
#define RECORD(record, ...)                                        \
    [] {                                                           \
        using Type = record;                                       \
        return Record{#record, sizeof(Type), {__VA_ARGS__}};       \
    }()
// A record whose members the header lists itself, as <record>Members, and
// checks at compile time to cover it whole: the layout takes that list.
#define LISTED(record) listedRecord<record>(#record, record##Members)
// Stringizes the constant's name and widens its value for printing.
#define CONSTANT(name) Constant{#name, static_cast<long long>(name)}

// The header gives a tuple of member descriptors, each with name, offset and size. The fold
// expression copies them in tuple order, so the listed order reaches the output unchanged.
template <typename R, typename... Members>
Record listedRecord(const char* name, const std::tuple<Members...>& members) {
    Record record{name, sizeof(R), {}};
    std::apply([&](const auto&... member) { (record.members.push_back({member.name, member.offset, member.size}), ...); },
               members);
    return record;
}

// Each entry becomes one Python class, in this order. An entry with no members, such as
// ZRPoolDescriptor, yields only its SIZE.
std::vector<Record> records() {
    return {
        // Crossing records of the kernel core.
        RECORD(ZRJournalDescriptor, M(device), M(locale)),
        RECORD(ZRPoolDescriptor),
        RECORD(ZREventDescriptor),
        RECORD(ZRThreadContext),
        RECORD(ZRFormatContext, M(locale)),
        RECORD(ZRConversionState),
        RECORD(ZRLogConfigBlock, M(fileName), M(fileNameUnits)),
        RECORD(ZRCharInfo, M(codePoint), M(classMask), M(upperCase), M(lowerCase), M(casePartner)),
        // Kernel objects.
        RECORD(ZRPool, M(destroy), M(alloc), M(free), M(reset)),
        RECORD(ZRJournal, M(release), M(flush), M(formatToWide), M(print), M(formatMessage), M(printMessage)),
        RECORD(ZRTranscoder, M(release), M(convert)),
        RECORD(ZRTranscoderService, M(transcoders)),
        RECORD(ZRLocale, M(release), M(info), M(parseInt32Strict), M(parseInt32), M(parseInt64), M(formatNumber),
               M(parseNumber)),
        RECORD(ZRLocaleInfo, M(kernel)),
        RECORD(ZRNls, M(createTranscoder), M(charInfo), M(mapCaseUpper), M(mapCase), M(getLocale), M(classify),
               M(getDefaultLocale)),
        RECORD(ZRLogging, M(loadConfiguration), M(isConfigured)),
        RECORD(ZREvent, M(release), M(reset), M(poll)),
        RECORD(ZRWaitService, M(wait)),
        RECORD(ZRExtension, M(release), M(createInstance)),
        RECORD(ZRIODevice, M(tag), M(close), M(idle), M(entry6), M(write), M(transcoder), M(pool)),
        // The kernel table.
        RECORD(ZRHndl, M(createEvent), M(createJournal), M(createPool), M(loadExtension), M(getService),
               M(optionExists), M(getOption), M(setOption), M(attachThread), M(detachThread), M(nls), M(logging),
               M(callProtected), M(control), M(transcoders), M(extensionFlag), M(freeMemory), M(getScratchPool),
               M(releaseScratchPool), M(defaultService), M(formatWide), M(shutdown)),
        // Boot.
        RECORD(ZRBootBlock, M(bootEntry), M(libraryHandle), M(imageServerValue), M(usageDataTable), M(errorText),
               M(errorCapacity), M(bootOptions), M(libraryName), M(optionCount), M(options)),
        RECORD(ZRVersionRecord, M(field)),
        RECORD(ZRImageServerOperations, M(finish), M(addPath), M(queryLoadedPath)),
        RECORD(ZRImageServer, M(operations), M(pdbFlag)),
        RECORD(ZRImageServerOptions, M(result), M(cursor), M(capacity), M(repl), M(pp), M(isPath), M(root),
               M(plvbox)),
        RECORD(ZRImageServerLibrary, M(createServer)),
        // Client records shared with the transport: the header lists their members itself.
        LISTED(QORValueRecord),
        RECORD(ZRPobMessage, M(data), M(length), M(type), M(tag), M(flags)),
        LISTED(QORDispositionRecord),
        LISTED(QORLogMessageRecord),
        LISTED(QORPerformanceRecord),
        LISTED(QORDecodedResponse),
        LISTED(QORDecodedRequest),
        RECORD(QORRequestBlock, M(actionName), M(itemCount), M(items)),
        RECORD(QORConnectionOption, M(name), M(type), M(value), M(callback)),
        RECORD(QORConnectOptions, M(hosts), M(hostCount), M(username), M(password), M(port), M(session), M(locale),
               M(nworkers), M(authinfo), M(authinfoCount)),
        // Extensions.
        RECORD(ZRPobConnection, M(release), M(connect), M(encode), M(decodeRequest), M(decodeResponse), M(waitEvent),
               M(clearPending), M(isConnected), M(control), M(disconnect), M(getSession), M(flags), M(sendMessage),
               M(receive), M(sendRequest), M(sendData), M(readReply), M(getUsername), M(receiveWithCallback)),
        RECORD(ZRPobExtension, M(release), M(createConnection)),
        RECORD(ZRHasmet, M(release), M(encodePassword)),
        RECORD(ZRTokenizer, M(state), M(nextToken), M(next)),
        RECORD(ZRString, M(release), M(initTokenizer), M(startsWith), M(endsWith), M(transcode), M(text), M(length)),
        RECORD(ZRPelvir, M(release), M(createString), M(createStringFromWide)),
        RECORD(ZRWylAttribute, M(key), M(data), M(length), M(type), M(next)),
        RECORD(ZRWylRow, M(bytes)),
        RECORD(ZRWylTableOperations, M(fetchRow), M(prepare), M(findAttribute)),
        RECORD(ZRWylColumnOperations, M(findAttribute)),
        RECORD(ZRWylColumn, M(name), M(label), M(type), M(width), M(vector_length), M(max_written), M(offset),
               M(operations), M(format)),
        RECORD(ZRWylTable, M(name), M(title), M(ncols), M(nrows), M(columns), M(operations), M(label)),
        RECORD(ZRWylReader, M(release), M(open), M(close)),
        RECORD(ZROxabOperations, M(findFormat)),
        RECORD(ZROxabTagged, M(tag), M(operations)),
        RECORD(ZROxabFormat, M(width), M(decimals), M(value), M(valueSize), M(output), M(outputCapacity),
               M(outputLength), M(zero), M(format)),
        RECORD(ZRNudFile, M(release), M(read)),
        RECORD(ZRNudOpenBlock, M(mode), M(share), M(access), M(kind)),
        RECORD(ZRNud, M(release), M(openFile)),
    };
}

// Each constant becomes a module-level assignment after the classes.
std::vector<Constant> constants() {
    return {
        CONSTANT(ZR_OK),
        CONSTANT(ZR_LOCALE_REFUSED),
        CONSTANT(ZR_KERNEL_TABLE_ENTRIES),
        CONSTANT(ZR_ENCODING_UTF8),
        CONSTANT(ZR_OPTION_BINARY),
        CONSTANT(ZR_OPTION_TEXT),
        CONSTANT(ZRPOB_FLAG_MESSAGE_READY),
        CONSTANT(ZRPOB_CONTROL_STOP_ACTION),
        CONSTANT(ZRHASMET_MODE_ENCODE),
        CONSTANT(QOR_TYPE_NIL),
        CONSTANT(QOR_TYPE_INT32),
        CONSTANT(QOR_TYPE_INT64),
        CONSTANT(QOR_TYPE_DOUBLE),
        CONSTANT(QOR_TYPE_STRING),
        CONSTANT(QOR_TYPE_BOOLEAN),
        CONSTANT(QOR_TYPE_TABLE),
        CONSTANT(QOR_TYPE_ITEMS),
        CONSTANT(QOR_TYPE_LIST),
        CONSTANT(QOR_TYPE_BLOB),
        CONSTANT(QOR_TYPE_DATE),
        CONSTANT(QOR_TYPE_TIME),
        CONSTANT(QOR_TYPE_DATETIME),
        CONSTANT(QOR_OPTION_BOOLEAN),
        CONSTANT(QOR_OPTION_INT32),
        CONSTANT(QOR_OPTION_INT64),
        CONSTANT(QOR_OPTION_DOUBLE),
        CONSTANT(QOR_OPTION_STRING),
    };
}

// This text is a printf format. %zu receives SLOT_BYTES and %% yields the single % of Python's
// modulo, so any other % added here would be read as a conversion. The slot property rejects
// offsets that are not a multiple of SLOT_BYTES.
constexpr const char* kPreamble = R"("""The layout of the kernel's binary interface as this build compiled it
from kernel/zr_abi.h.  Written by the build (zr_abi_layout_writer); do not
edit.

Each table, object and record of the header is a class here: SIZE is its
size in bytes, and each named member is a Member with its byte offset and
size.  A member of a table or object of pointer-size slots also has its
slot number.
"""
from typing import NamedTuple

SLOT_BYTES = %zu


class Member(NamedTuple):
    offset: int
    size: int

    @property
    def slot(self) -> int:
        """The member's slot number in a table or object of pointer-size slots."""
        if self.offset %% SLOT_BYTES:
            raise ValueError(f"a member at byte {self.offset} is not a slot")
        return self.offset // SLOT_BYTES
)";

}  // namespace

// Exits with 2 on a usage error, 1 when the file cannot be opened, closed or renamed, and 0 on
// success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.py\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    // Output goes to OUTPUT.py.partial and is renamed to OUTPUT.py only after a successful close.
    const std::string partial = output + ".partial";
    // On failure to open, perror names the partial path.
    FILE* file = std::fopen(partial.c_str(), "w");
    if (file == nullptr) {
        std::perror(partial.c_str());
        return 1;
    }
    // SLOT_BYTES is sizeof(ZRSlot); with 8-byte slots, a member at offset 24 has slot 3.
    std::fprintf(file, kPreamble, sizeof(ZRSlot));
    for (const Record& record : records()) {
        // Two blank lines separate classes, and SIZE comes before the members.
        std::fprintf(file, "\n\nclass %s:\n    SIZE = %zu\n", record.name, record.size);
        for (const Member& member : record.members) {
            // A member at offset 16 of size 8 prints as "name = Member(16, 8)".
            std::fprintf(file, "    %s = Member(%zu, %zu)\n", member.name, member.offset, member.size);
        }
    }
    // Separates the last class from the constants.
    std::fprintf(file, "\n\n");
    // The threshold picks the form: 65536 prints as 0x10000 while 65535 prints as 65535, and a
    // negative value always prints in decimal.
    for (const Constant& constant : constants()) {
        // Statuses and flags read best as the header writes them.
        std::fprintf(file, constant.value > 0xFFFF ? "%s = 0x%llx\n" : "%s = %lld\n", constant.name, constant.value);
    }
    // Written whole or not at all: a run that stops halfway leaves no module.
    if (std::fclose(file) != 0 || std::rename(partial.c_str(), output.c_str()) != 0) {
        // perror names the output path whether the close or the rename failed.
        std::perror(output.c_str());
        // The partial file is removed so no stale half-written file remains.
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
