-- Names and values written in scenarios, checked when the block closes.
CSC Garden VERSION 1
  PURPOSE "waters the zones of a garden"
  TYPE Zone := {North, South}
  TYPE Speed := Integer [0 .. 3]
  CAPABILITY Water(zone: Zone)
  EVENT IN Start(zone: Zone, minutes: Integer)
  EVENT OUT Stopped
  STATE on: Boolean INITIAL false
  STATE speed[Zone]: Speed INITIAL 0
  STATE delay: Duration INITIAL 5 s

  SCENARIO good GIVEN on = false, speed[North] = 1 EXPECT ADMITTED
  @0 s Start(zone: North, minutes: 10), requested(Water)
  @1 s accepted(Water), on = true, speed[South] = 3, delay = 250 ms
  @2 s Start(zone: _, minutes: 5), completed(Water), Stopped

  SCENARIO bad GIVEN Stopped = 1, delay[North] = 5 s, on[1] = true EXPECT REJECTED
  @0 s speed = 4
  @1 s speed[Fast] = 1
  @2 s speed[1] = 1
  @3 s Start(zone: East, minutes: 1.5, extra: 1)
  @4 s Start(zone: _, zone: South)
  @5 s failed(Stopped)
  @6 s Water(zone: North)
  @7 s Pump.on = true
  @8 s ghost = 1
  @9 s on = 3, delay = 5
  @10 s on = "yes", Stopped(at: 1 s)

  SCENARIO qualified GIVEN Sensor.level = 3 EXPECT ADMITTED
  @0 s accepted(Pump.Start)

  SCENARIO good EXPECT ADMITTED
  SCENARIO lost GIVEN on = true
  @0 s Stopped
  SCENARIO lost GIVEN on = true, EXPECT ADMITTED
  SCENARIO comma GIVEN on = true, speed[North] = 2 EXPECT REJECTED
END
