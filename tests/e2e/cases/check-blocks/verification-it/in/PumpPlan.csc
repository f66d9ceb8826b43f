-- The test plan of the pump.
VERIFICATION Pump VERSION 1
  IMPORT PROFILE Timing VERSION 1
  MEANS scope OBSERVES start, stop, Flow.litres RESOLUTION 10 ms USING board
  MEANS clock OBSERVES level RESOLUTION 1 s
  SCENARIO fill TRANSLATES filling
END
