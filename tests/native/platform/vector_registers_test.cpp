// The clearing of the vector registers: a register loaded with a pattern
// reads zero after the call, for each part of the register file the
// clearing covers on this machine.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform_vector_registers.h"

namespace {

using RegisterBytes = std::array<unsigned char, 64>;

// One asm statement loads the pattern, calls the clearing and stores what
// the register then holds, so that no compiled code can touch the register
// in between.  The call steps over the red zone and aligns the stack as the
// ABI asks; the pointers live in registers the callee keeps.
#define REGISTER_AFTER_CLEARING(MOVE, REGISTER, ...)                                                   \
    register const unsigned char* from asm("r13") = pattern.data();                                    \
    register unsigned char* to asm("r14") = after.data();                                              \
    asm volatile("mov %%rsp, %%r12\n\t"                                                                \
                 "sub $128, %%rsp\n\t"                                                                 \
                 "and $-16, %%rsp\n\t" MOVE " (%[from]), %%" REGISTER "\n\t"                           \
                 "call *%[clear]\n\t" MOVE " %%" REGISTER ", (%[to])\n\t"                               \
                 "mov %%r12, %%rsp"                                                                    \
                 :                                                                                     \
                 : [from] "r"(from), [to] "r"(to), [clear] "r"(&platform::clearVectorRegisters)        \
                 : "rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "memory", "cc",     \
                   "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", \
                   "xmm11", "xmm12", "xmm13", "xmm14", "xmm15" __VA_ARGS__)

#define AVX512_CLOBBERS                                                                                     \
    , "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26",   \
        "xmm27", "xmm28", "xmm29", "xmm30", "xmm31", "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"

// A store leaves the rest of `after` as the caller filled it: zero.
void xmm0AfterClearing(const RegisterBytes& pattern, RegisterBytes& after) {
    REGISTER_AFTER_CLEARING("movdqu", "xmm0");
}

void xmm15AfterClearing(const RegisterBytes& pattern, RegisterBytes& after) {
    REGISTER_AFTER_CLEARING("movdqu", "xmm15");
}

__attribute__((target("avx"))) void ymm15AfterClearing(const RegisterBytes& pattern, RegisterBytes& after) {
    REGISTER_AFTER_CLEARING("vmovdqu", "ymm15");
}

__attribute__((target("avx512f"))) void zmm0AfterClearing(const RegisterBytes& pattern, RegisterBytes& after) {
    REGISTER_AFTER_CLEARING("vmovdqu64", "zmm0", AVX512_CLOBBERS);
}

__attribute__((target("avx512f"))) void zmm16AfterClearing(const RegisterBytes& pattern, RegisterBytes& after) {
    REGISTER_AFTER_CLEARING("vmovdqu64", "zmm16", AVX512_CLOBBERS);
}

__attribute__((target("avx512f"))) void zmm31AfterClearing(const RegisterBytes& pattern, RegisterBytes& after) {
    REGISTER_AFTER_CLEARING("vmovdqu64", "zmm31", AVX512_CLOBBERS);
}

__attribute__((target("avx512bw"))) void k7AfterClearing(const RegisterBytes& pattern, RegisterBytes& after) {
    REGISTER_AFTER_CLEARING("kmovq", "k7", AVX512_CLOBBERS);
}

// What the machine has, as the compiler's run-time check sees it.
enum class Extension { none, avx, avx512f, avx512bw };

bool machineHas(Extension extension) {
    __builtin_cpu_init();
    switch (extension) {
        case Extension::none:
            return true;
        case Extension::avx:
            return __builtin_cpu_supports("avx");
        case Extension::avx512f:
            return __builtin_cpu_supports("avx512f");
        case Extension::avx512bw:
            return __builtin_cpu_supports("avx512bw");
    }
    return false;
}

struct RegisterCase {
    const char* name;
    Extension needs;
    void (*afterClearing)(const RegisterBytes&, RegisterBytes&);
};

class VectorRegisterClearing : public testing::TestWithParam<RegisterCase> {};

TEST_P(VectorRegisterClearing, RegisterLoadedWithAPatternReadsZeroAfterTheCall) {
    const RegisterCase& c = GetParam();
    if (!machineHas(c.needs)) GTEST_SKIP() << "this machine has no " << c.name;
    RegisterBytes pattern;
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<unsigned char>(0xA5 ^ i);
    RegisterBytes after{};
    c.afterClearing(pattern, after);
    EXPECT_EQ(after, RegisterBytes{}) << c.name;
}

// The first and last register of each part: xmm0-15 on every machine, the
// whole of ymm15 with AVX, and with AVX-512 the whole of zmm0 (above what
// vzeroall reaches without it), zmm16-31 and the 64 bits of an opmask.
INSTANTIATE_TEST_SUITE_P(EveryPartOfTheRegisterFile, VectorRegisterClearing,
                         testing::Values(RegisterCase{"xmm0", Extension::none, xmm0AfterClearing},
                                         RegisterCase{"xmm15", Extension::none, xmm15AfterClearing},
                                         RegisterCase{"ymm15", Extension::avx, ymm15AfterClearing},
                                         RegisterCase{"zmm0", Extension::avx512f, zmm0AfterClearing},
                                         RegisterCase{"zmm16", Extension::avx512f, zmm16AfterClearing},
                                         RegisterCase{"zmm31", Extension::avx512f, zmm31AfterClearing},
                                         RegisterCase{"k7", Extension::avx512bw, k7AfterClearing}),
                         [](const testing::TestParamInfo<RegisterCase>& info) { return info.param.name; });

}  // namespace
