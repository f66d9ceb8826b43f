-- Words for timing properties.
PROFILE Timing VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Timing patterns for pumps"

  EXTENSION settles
    KIND PATTERN
    LEVEL CSC
    PARAMS (c : Condition, d : Duration)
    FORM "settles c d"
    MEANING "once true, c stays true for at least d"
    VERIFY V1 C2, C4 ; V2 "by a long run on the bench"
    SOURCE "pump handbook, chapter 3"
    REDUCES TO WHENEVER c THEN c WITHIN d
  END

  EXTENSION rate
    KIND FUNCTION
    LEVEL BINDING
    PARAMS (e : Event, w : Duration) : Integer
    FORM "rate e w"
    MEANING "how many e in the last w"
    VERIFY V2 INSPECTION "counted by hand"
    SOURCE "pump handbook, chapter 4"
  END

  EXTENSION cycle
    KIND SCENARIO-FORM
    LEVEL VERIFICATION
    PARAMS (x : Name)
    FORM "cycle x"
    MEANING "x is asked for and done"
    VERIFY V1 C3
    SOURCE "test bench notes"
    REDUCES TO requested(x), completed(x)
  END
END
