-- No errors, but lines that are not understood: --strict ends with 3.
CSC Lamp VERSION 1
  PURPOSE "lights the path at night"
  EVENT Switched
  STATE lit: Boolean
  @0 s Switched
  SCENARIO dusk GIVEN lit = false
END
