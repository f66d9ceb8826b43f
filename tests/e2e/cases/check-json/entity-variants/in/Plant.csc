-- A watering plant: a pump and a valve, with a choice of power supply.
ENTITY Plant VERSION 2
  STATUS HYPOTHESIS
  PURPOSE "Waters the garden from the tank"
  OFFERS Watering VERSION 1
  USES Water
  COMPOSED OF
    pump : Pump VERSION 1
    valve : Valve [1 .. 2]
    meter : Meter [0 .. 1]
  GUARANTEE G1: VERBAL "the garden gets water every morning"
    VERIFY BY JUDGEMENT "the gardener looks at the beds"
  SCENARIO morning EXPECT ADMITTED
    @ 0 s Watering.start
    @ 600 s Watering.done

  VARIANT power = mains
    USES Mains VERSION 2
    supply : MainsAdapter
  VARIANT power = solar
    supply : SolarPanel VERSION 3
    battery : Battery [1 .. 4]
  VARIANT control = manual
    OFFERS Knob
  VARIANT control = timer
    OFFERS Schedule
    clock : Clock
END
