// Put before the module's own start-up code by the build (--pre-js). The
// module never ends the process it is loaded in: an exit of the C side
// (exit(), or the end of a main) throws to the caller instead of calling
// process.exit or setting process.exitCode.
Module["quit"] = function (status, toThrow) {
  throw toThrow;
};
