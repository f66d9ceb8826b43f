-- A watering plant: its parts, the connectors that join them, and its choices.
ENTITY Plant VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Waters the garden from the tank"
  OFFERS Watering
  USES Water
  COMPOSED OF
    pump : Pump
    valve : Valve
    meter : Meter [0 .. 1]
  SCENARIO morning EXPECT ADMITTED
    @ 0 s Watering.start
    @ 5 s Knob.press
  VARIANT power = mains
    supply : Mains
  VARIANT power = solar
    supply : Solar
  VARIANT control = manual
    OFFERS Knob
    knob : KnobPanel
  VARIANT control = timer
    clock : Clock
END
