-- A small component: a pump that can be started and stopped.
CSC Pump VERSION 0.1
  STATUS HYPOTHESIS
  PURPOSE "Moves water from the tank to the garden while it is running"

  TYPE Level := Integer [0 .. 100]
  CAPABILITY Start(speed: Level)
  CAPABILITY Stop()
  EVENT OUT started(speed: Level)
  STATE running : Boolean INITIAL false

  GUARANTEE g1: VERBAL "the pump never runs with an empty tank"
                VERIFY BY JUDGEMENT "the plant engineer, on the wiring diagram"
END
