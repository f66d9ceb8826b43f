-- The test plan of the pump: which means observe what, and what stays untested.
VERIFICATION Pump VERSION 1
  IMPORT PROFILE Timing VERSION 2
  MEANS scope OBSERVES request, running RESOLUTION 10 ms USING board
  MEANS probe OBSERVES level, running.speed RESOLUTION 1 s
  MEANS bench OBSERVES request, ghost.x RESOLUTION 1 s USING lab
  SCENARIO fill TRANSLATES fill
    @ 0 s
  SCENARIO spill TRANSLATES overflow
    @ 0 s
END
