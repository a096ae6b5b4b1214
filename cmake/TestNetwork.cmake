# Tests that listen on port 102 of loopback addresses (plc-sim, s7-peer, a listener of their
# own) need root or a network namespace of their own. szl_needs_port_102(<target>) runs the
# target's tests, and the discovery of its GoogleTest cases, through tests/support/in-netns.sh:
# as root as they are, otherwise in an unprivileged user and network namespace with loopback up.
function(szl_needs_port_102 target)
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/in-netns.sh")
endfunction()
