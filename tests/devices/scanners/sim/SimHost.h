// The host calls a simulated vendor library reaches the window layer through: the test
// hands the library this table (Sim_SetHost), as the device gives a real library its
// system calls. Window handles are the window layer's 64-bit handle values.
#pragma once

#include <stdint.h>

extern "C" {

struct SimHostCalls {
    int32_t (*post)(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam);
    int64_t (*send)(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam);
    uint32_t (*registerMessage)(const uint16_t* name);
    int32_t (*setEvent)(void* event);
};
}
