-- Entities whose cited blocks do not pass.
CSC Local VERSION 1
  STATUS RATIFIED BY D-1
  PURPOSE "Here"
  CAPABILITY go()
END

ENTITY Missing VERSION 1
  PURPOSE "Cites what is nowhere"
  OFFERS Local
  USES Nowhere VERSION 1
  GUARANTEE M1: VERBAL "fine"
    VERIFY BY JUDGEMENT "look"
END

ENTITY OldHere VERSION 1
  PURPOSE "Cites another version of a block of this file"
  USES Local VERSION 2
  GUARANTEE O1: VERBAL "fine"
    VERIFY BY JUDGEMENT "look"
END

ENTITY OldThere VERSION 1
  PURPOSE "Cites another version of a block of another file"
  OFFERS Pump VERSION 3
  GUARANTEE O2: VERBAL "fine"
    VERIFY BY JUDGEMENT "look"
END

ENTITY OnFaults VERSION 1
  PURPOSE "Cites a block of a file with errors"
  OFFERS Faulty
  GUARANTEE F1: VERBAL "fine"
    VERIFY BY JUDGEMENT "look"
END

ENTITY Elsewhere VERSION 1
  PURPOSE "Cites a file that holds another block"
  USES Done
  GUARANTEE E1: VERBAL "fine"
    VERIFY BY JUDGEMENT "look"
END
