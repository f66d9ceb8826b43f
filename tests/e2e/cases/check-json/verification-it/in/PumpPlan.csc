-- The test plan of the pump.
VERIFICATION Pump VERSION 1
  IMPORT PROFILE Timing VERSION 1
  MEANS scope OBSERVES start, stop, Flow.litres RESOLUTION 10 ms USING board
  MEANS clock OBSERVES level RESOLUTION 1 s
  SCENARIO fill TRANSLATES filling
    @ 0 s
    REPEAT FOREVER EVERY 10 s
    @ 2 s
  SCENARIO drain TRANSLATES emptying
    @ 0 ms
    @ 500 ms
END
