// SPDX-License-Identifier: MIT
#pragma once

// UNDER_ADDRESS_SANITIZER is defined in a build with AddressSanitizer: GCC tells of it with
// __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
