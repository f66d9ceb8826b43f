PROFILE Timing VERSION 1
  STATUS RATIFIED BY D-3
  PURPOSE "Timing patterns for pumps"

  EXTENSION settles
    KIND PATTERN
    LEVEL CSC
    PARAMS (c : Condition, d : Duration)
    FORM "settles c WITHIN d"
    MEANING "once true, c stays true for at least d"
    VERIFY V1 C2, C4 ; V2 "by a long run on the bench"
    SOURCE "pump handbook, chapter 3"
    REDUCES TO WHENEVER c THEN c WITHIN d
  END
END
