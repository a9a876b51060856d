// The processor's vector registers, cleared.  The C library's copy and
// compare routines leave the last bytes they moved in these registers, and
// they stay there until something overwrites them; the dynamic linker's
// lazy binding saves every one of them onto the stack at a program's next
// first call of a symbol, where such bytes then outlive the memory they
// were copied from.  A call that handled a secret clears them before it
// returns to its caller's code.
#pragma once

namespace platform {

// Zeroes every vector register the processor and the operating system have
// enabled: xmm0-15 (SSE), their ymm halves (AVX), and with AVX-512 zmm0-31
// and the opmask registers k0-7.  What the processor has is looked up once.
void clearVectorRegisters() noexcept;

// Clears the vector registers when it goes out of scope, on every path out.
class VectorRegistersClearedOnExit {
  public:
    VectorRegistersClearedOnExit() = default;
    VectorRegistersClearedOnExit(const VectorRegistersClearedOnExit&) = delete;
    VectorRegistersClearedOnExit& operator=(const VectorRegistersClearedOnExit&) = delete;
    ~VectorRegistersClearedOnExit() { clearVectorRegisters(); }
};

}  // namespace platform
