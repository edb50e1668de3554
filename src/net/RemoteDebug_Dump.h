// The debugger's dump of the loaded game (its reply to request 2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class qvSocket;

// Builds the reply in reply (header, total size at offset 4).
void Debug_WriteGameStructure(std::vector<uint8_t>& reply);
// Builds it, logs its size and sends it to the client.
void Debug_SendGameStructure(qvSocket* client, std::vector<uint8_t>& reply);

// The instance names of the debug-information file, in order (null past the last).
class DebugInstanceNames {
public:
    DebugInstanceNames();
    const char* Name(int32_t i) const;

private:
    std::vector<std::string> m_names;
};
