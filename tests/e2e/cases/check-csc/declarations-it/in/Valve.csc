-- Interface declarations: accepted forms, refused forms, repeated names.
CSC Valve VERSION 2
  PURPOSE "opens and closes a water line"
  STATUS HYPOTHESIS
  -- the heading ends at the first declaration
  CAPABILITY Open(flow: Integer, flow: Boolean) AUTONOMOUS
  CAPABILITY Close AUTONOMOUS now
  CAPABILITY half-open
  EVENT IN Command(kind: Kind)
  EVENT OUT Opened
  EVENT Closed
  TYPE Kind := {Open, Shut}
  TYPE Flags := {Fast Slow}
  TYPE Integer := {A, B}
  TYPE Note := VERBAL "a remark kept by the operator"
  TYPE Reading := Record { value: Litres, when: Stamp, again: Litres }
  TYPE Window := Sequence of Optional Real [0 .. 1.5]
  STATE position: Kind INITIAL Shut
  STATE pressure[Kind]: Integer [0 .. 10] INITIAL 4
  STATE target: Kind INITIAL Ajar FOLLOWS Command.kind
  STATE bad[Kind]: Integer INITIAL 1 FOLLOWS Command.kind
  STATE noInitial: Integer
  STATE Opened: Boolean INITIAL false
  STATE spread :
    Kind INITIAL Open
  DEFINE open := position = Open
  DEFINE limit(p: Integer) := p < 5
  DEFINE pending := UNDECIDED
  DEFINE maybe := UNDECIDED 3
  DEFINE empty :=
  DEFINE EVENT ready := Opened
  DEFINE EVENT withArgs(x: Integer) := Opened
  STATUS HYPOTHESIS
  VARIANT size = small
  Shut := Open
END
