#include "vq_command.h"

namespace {
uint32_t gChangeStamp = 0;
}

VqCommand::VqCommand(int16_t undoNameId) : undoNameId_(undoNameId) {
    Restamp();
}

void VqCommand::Restamp() {
    changeStamp_ = ++gChangeStamp;
}
