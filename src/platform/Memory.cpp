/*
 * Hands freed heap memory back through glibc's malloc_trim, without keeping top padding.
 */
#include "platform/Memory.h"

#include <malloc.h>

void ReturnFreedMemory() {
  malloc_trim(0);
}
