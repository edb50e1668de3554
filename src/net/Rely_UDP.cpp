// Until the reliable layer is built, reliable sockets deliver nothing and send nothing.
#include "net/Rely_UDP.h"

int Rely_Send(int, const char*, int, int, int) { return -1; }

const uint8_t* Rely_Receive(int, const uint8_t*, int, const char*, int, int* payloadSize) {
    *payloadSize = 0;
    return nullptr;
}

void Rely_Tick() {}
void Rely_ForgetSocket(int) {}
void Rely_Reset() {}
