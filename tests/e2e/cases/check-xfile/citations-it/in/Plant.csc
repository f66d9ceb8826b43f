-- A plant whose citations are found, found in another version, or not found at all.
ENTITY Plant VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Waters the garden"
  OFFERS Pump VERSION 1
  OFFERS Watering VERSION 1
  USES Mains
  USES Gauge
  USES Meter
  COMPOSED OF
    unit : PumpUnit VERSION 1
    valve : Valve
  GUARANTEE G1: ALWAYS Pump.running
  GUARANTEE G2: ALWAYS Pump.depth > 3
  GUARANTEE G3: ALWAYS Mains.volts > 200
  SCENARIO morning EXPECT ADMITTED
    @ 0 s Pump.request(litres: 500)
    @ 1 s Pump.request(volume: 3)
    @ 2 s Pump.ghost, Pump.running = 7
    @ 3 s Watering.start, Mains.on
END
