// The module is the subsystem libraries linked together; its entry points
// are defined in runtime/ and kept by the link of the runtime library.
