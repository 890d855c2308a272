// The processor identification instruction and the flags-register probe.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
// <cpuid.h> defines a macro of the same name as the function below.
#undef __cpuid

#include "platform/cpu.h"

int CpuCanToggleIdFlag() {
#if defined(__x86_64__)
  unsigned long before, after;
  // The pushes stay clear of the red zone below the stack pointer.
  __asm__ volatile(
      "add $-128, %%rsp\n\t"
      "pushfq\n\t"
      "pop %0\n\t"
      "mov %0, %1\n\t"
      "xor $0x200000, %1\n\t"
      "push %1\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "pop %1\n\t"
      "push %0\n\t"
      "popfq\n\t"
      "sub $-128, %%rsp\n\t"
      : "=&r"(before), "=&r"(after)
      :
      : "cc", "memory");
  return ((before ^ after) & 0x200000ul) != 0;
#elif defined(__i386__)
  unsigned long before, after;
  __asm__ volatile(
      "pushfl\n\t"
      "pop %0\n\t"
      "mov %0, %1\n\t"
      "xor $0x200000, %1\n\t"
      "push %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "pop %1\n\t"
      "push %0\n\t"
      "popfl\n\t"
      : "=&r"(before), "=&r"(after)
      :
      : "cc", "memory");
  return ((before ^ after) & 0x200000ul) != 0;
#else
  return 0;
#endif
}

void __cpuid(int info[4], int leaf) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  __cpuid_count((unsigned)leaf, 0u, a, b, c, d);
  info[0] = (int)a;
  info[1] = (int)b;
  info[2] = (int)c;
  info[3] = (int)d;
#else
  info[0] = info[1] = info[2] = info[3] = 0;
#endif
}
