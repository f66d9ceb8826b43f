PROFILE Timing VERSION 1
  PURPOSE "Timing patterns for pumps"
  EXTENSION settles
    KIND PATTERNS
    KIND PATTERN
    LEVEL CSC
    PARAMS (c : Condition, c : Duration)
    FORM "settle c"
    MEANING "once true, c stays true"
    VERIFY V1 C2, C9
    SOURCE "pump handbook"
    REDUCES TO ALWAYS lag
  END
  EXTENSION rate
    KIND FUNCTION
    LEVEL PLANT
    PARAMS (e : Event)
    FORM "rate e e"
  END
  EXTENSION first
    LEVEL CSC
    PARAMS (c : Condition)
    FORM "first c"
    MEANING "m"
    VERIFY V2 JUDGEMENT "j"
    SOURCE "s"
    REDUCES TO second c
  END
  EXTENSION second
    LEVEL CSC
    PARAMS (c : Condition)
    FORM "second c"
    MEANING "m"
    VERIFY V2 JUDGEMENT "j"
    SOURCE "s"
    REDUCES TO first c
    REDUCES TO c
  END
  EXTENSION rate
  END
  EXTENSION ALWAYS
  END
  EXTENSION two words
  END
  EXTENSION holds
    KIND PATTERN
    LEVEL CSC
    PARAMS (p : Property)
    FORM "holds p"
    MEANING "p always holds"
    VERIFY V2 JUDGEMENT "j"
    SOURCE "s"
    REDUCES TO ALWAYS p
  END
  EXTENSION again
    KIND PATTERN
    LEVEL CSC
    PARAMS (p : Property)
    FORM "again p"
    MEANING "m"
    VERIFY V2 JUDGEMENT "j"
    SOURCE "s"
    REDUCES TO holds p
  END
  EXTENSION steps
    KIND SCENARIO-FORM
    LEVEL CSC
    PARAMS (x : Name)
    FORM "steps x"
    MEANING "m"
    VERIFY V2 JUDGEMENT "j"
    SOURCE "s"
    REDUCES TO requested(x),
  END
  EXTENSION open
    KIND SCOPE
END
