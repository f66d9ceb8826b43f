PROFILE Broken VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "An extension written wrong"

  EXTENSION odd
    KIND STRANGE
    LEVEL CSC
    PARAMS (c : Condition)
    FORM "odd c"
    MEANING "nothing sensible"
    VERIFY V2 INSPECTION "none"
    SOURCE "nowhere"
  END
END
