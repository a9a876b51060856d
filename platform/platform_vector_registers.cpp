#include "platform_vector_registers.h"

#include <cpuid.h>

#include <cstdint>

#if !defined(__x86_64__)
#error "clearVectorRegisters knows the registers of x86-64 only"
#endif

namespace platform {
namespace {

// Which register file the clearing covers, from the widest down.
enum class VectorRegisters {
    sse,     // xmm0-15
    avx,     // ymm0-15
    avx512,  // zmm0-31 and k0-7
};

// XCR0: the state components whose registers the operating system saves
// and restores, and so lets a program use.
constexpr uint64_t kXmmState = 1u << 1;
constexpr uint64_t kYmmState = 1u << 2;
constexpr uint64_t kOpmaskState = 1u << 5;
constexpr uint64_t kZmmUpperState = 1u << 6;  // the upper halves of zmm0-15
constexpr uint64_t kZmmHighState = 1u << 7;   // zmm16-31
constexpr uint64_t kAvxStates = kXmmState | kYmmState;
constexpr uint64_t kAvx512States = kAvxStates | kOpmaskState | kZmmUpperState | kZmmHighState;

uint64_t enabledStates() {
    uint32_t low = 0;
    uint32_t high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}

VectorRegisters detectVectorRegisters() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return VectorRegisters::sse;
    // xgetbv itself exists only where the system has enabled XSAVE.
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return VectorRegisters::sse;
    const uint64_t states = enabledStates();
    if ((states & kAvxStates) != kAvxStates) return VectorRegisters::sse;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_AVX512F) != 0 &&
        (states & kAvx512States) == kAvx512States) {
        return VectorRegisters::avx512;
    }
    return VectorRegisters::avx;
}

void clearSse() {
    asm volatile(
        "pxor %%xmm0, %%xmm0\n\t"
        "pxor %%xmm1, %%xmm1\n\t"
        "pxor %%xmm2, %%xmm2\n\t"
        "pxor %%xmm3, %%xmm3\n\t"
        "pxor %%xmm4, %%xmm4\n\t"
        "pxor %%xmm5, %%xmm5\n\t"
        "pxor %%xmm6, %%xmm6\n\t"
        "pxor %%xmm7, %%xmm7\n\t"
        "pxor %%xmm8, %%xmm8\n\t"
        "pxor %%xmm9, %%xmm9\n\t"
        "pxor %%xmm10, %%xmm10\n\t"
        "pxor %%xmm11, %%xmm11\n\t"
        "pxor %%xmm12, %%xmm12\n\t"
        "pxor %%xmm13, %%xmm13\n\t"
        "pxor %%xmm14, %%xmm14\n\t"
        "pxor %%xmm15, %%xmm15" ::
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
              "xmm12", "xmm13", "xmm14", "xmm15");
}

// vzeroall zeroes ymm0-15 whole, and zmm0-15 whole where they exist.
__attribute__((target("avx"))) void clearAvx() {
    asm volatile("vzeroall" ::
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
                       "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

// zmm16-31 are beyond vzeroall.  The opmask registers hold the outcomes of
// the C library's byte comparisons (which bytes of a secret equalled which),
// and the lazy binding saves them as well.
__attribute__((target("avx512f"))) void clearAvx512() {
    asm volatile(
        "vzeroall\n\t"
        "vpxord %%zmm16, %%zmm16, %%zmm16\n\t"
        "vpxord %%zmm17, %%zmm17, %%zmm17\n\t"
        "vpxord %%zmm18, %%zmm18, %%zmm18\n\t"
        "vpxord %%zmm19, %%zmm19, %%zmm19\n\t"
        "vpxord %%zmm20, %%zmm20, %%zmm20\n\t"
        "vpxord %%zmm21, %%zmm21, %%zmm21\n\t"
        "vpxord %%zmm22, %%zmm22, %%zmm22\n\t"
        "vpxord %%zmm23, %%zmm23, %%zmm23\n\t"
        "vpxord %%zmm24, %%zmm24, %%zmm24\n\t"
        "vpxord %%zmm25, %%zmm25, %%zmm25\n\t"
        "vpxord %%zmm26, %%zmm26, %%zmm26\n\t"
        "vpxord %%zmm27, %%zmm27, %%zmm27\n\t"
        "vpxord %%zmm28, %%zmm28, %%zmm28\n\t"
        "vpxord %%zmm29, %%zmm29, %%zmm29\n\t"
        "vpxord %%zmm30, %%zmm30, %%zmm30\n\t"
        "vpxord %%zmm31, %%zmm31, %%zmm31\n\t"
        // kxorw clears the bits above its 16 as well.
        "kxorw %%k0, %%k0, %%k0\n\t"
        "kxorw %%k1, %%k1, %%k1\n\t"
        "kxorw %%k2, %%k2, %%k2\n\t"
        "kxorw %%k3, %%k3, %%k3\n\t"
        "kxorw %%k4, %%k4, %%k4\n\t"
        "kxorw %%k5, %%k5, %%k5\n\t"
        "kxorw %%k6, %%k6, %%k6\n\t"
        "kxorw %%k7, %%k7, %%k7" ::
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
              "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22",
              "xmm23", "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31", "k0", "k1", "k2",
              "k3", "k4", "k5", "k6", "k7");
}

}  // namespace

void clearVectorRegisters() noexcept {
    static const VectorRegisters registers = detectVectorRegisters();
    switch (registers) {
        case VectorRegisters::sse:
            clearSse();
            break;
        case VectorRegisters::avx:
            clearAvx();
            break;
        case VectorRegisters::avx512:
            clearAvx512();
            break;
    }
}

}  // namespace platform
