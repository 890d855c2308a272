// cpu family: the processor identification instruction.
#pragma once

#include "platform/wintypes.h"

// 1 when bit 21 of the flags register (the identification flag) can be
// toggled, that is when the processor has the identification instruction.
int CpuCanToggleIdFlag();
// Executes the identification instruction for a leaf: info = EAX, EBX, ECX, EDX.
void __cpuid(int info[4], int leaf);
