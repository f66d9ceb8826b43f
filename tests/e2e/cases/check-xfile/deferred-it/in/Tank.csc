-- What can only be checked once the whole block has been read.
PROFILE Words VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "A word of this plant"

  EXTENSION calm
    KIND FUNCTION
    LEVEL CSC
    PARAMS (c : Condition) : Boolean
    FORM "calm(c)"
    MEANING "c holds quietly"
    VERIFY V1 C3
    SOURCE "plant notes"
  END
END

CSC Tank VERSION 1
  STATUS RATIFIED BY D-5
  IMPORT PROFILE Words VERSION 1
  PURPOSE "Holds water"

  TYPE A := Sequence of B
  TYPE B := Sequence of A
  TYPE Small := Integer [0 .. 3]
  TYPE Mode := {idle, busy}
  EVENT IN fill(amount: Integer, mode: Mode)
  STATE level : Small INITIAL 7
  STATE by[Integer] : Boolean INITIAL false
  STATE last : Integer INITIAL 0 FOLLOWS fill.amount
  STATE lastMode : Integer INITIAL 0 FOLLOWS fill.mode
  STATE other : Integer INITIAL 0 FOLLOWS fill.volume
  STATE wrong : Integer INITIAL 0 FOLLOWS level.x
  STATE none : Integer INITIAL 0 FOLLOWS ghost.x
  DEFINE p := q
  DEFINE q := p
  DEFINE typo := nothing
  DEFINE quiet := calm(level > 0)
  DEFINE quieter := quiet

  GUARANTEE g1: ALWAYS quieter
  GUARANTEE g2: WHENEVER fill THEN level > 0
  SCENARIO s EXPECT ADMITTED
    @ 0 s fill(amount: 1, mode: idle)
END
