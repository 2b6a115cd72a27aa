/*
 * Builds the one shared state on first use and returns it.
 */
#include "client_state.h"

ClientState& Client() {
    static ClientState state;
    return state;
}

SharedInfoBlock* Block() {
    return Client().block;
}
