-- A component that uses every statement of a CSC and checks clean.
CSC Irrigation VERSION 3
  STATUS RATIFIED BY D-12
  IMPORT PROFILE Timing VERSION 1
  PURPOSE "Waters the zones of a garden, one zone at a time, on request"

  TYPE Zone := {North, South}
  TYPE Speed := Integer [0 .. 3]
  TYPE Reading := Record { zone: Zone, litres: Real [0 ..] }
  TYPE Notes := VERBAL "free remarks kept by the gardener"

  CAPABILITY Water(zone: Zone, minutes: Integer) AUTONOMOUS
  CAPABILITY Halt
  EVENT IN Request(zone: Zone)
  EVENT OUT Measured(reading: Reading)
  STATE on: Boolean INITIAL false
  STATE speed[Zone]: Speed INITIAL 0
  STATE lastZone: Zone INITIAL North FOLLOWS Request.zone
  STATE pause: Duration INITIAL 500 ms

  DEFINE watering := on AND speed[North] > 0
  DEFINE fast(s: Speed) := s >= 2
  DEFINE busy DETAILS watering STATUS RATIFIED BY D-12 := on
  DEFINE season := UNDECIDED
  DEFINE EVENT finished := completed(Water)

  GUARANTEE g1: VERBAL "a zone is never flooded"
                VERIFY BY JUDGEMENT "the gardener, after a week of use"
  GUARANTEE g2 DETAILS g1 STATUS RATIFIED BY D-12:
    WHENEVER requested(Water) THEN watering WITHIN 10 s
  GUARANTEE g3: NEVER (watering AND NOT on)
  ASSUME a1: VERBAL "the mains pressure is steady"
             VERIFY BY INSPECTION "the pressure gauge at the tap"
  ASSUME a2 STATUS HYPOTHESIS: ALWAYS pause >= 100 ms

  SCENARIO morning GIVEN on = false, speed[North] = 0 EXPECT ADMITTED
  @0 s Request(zone: North), requested(Water)
  @1 s accepted(Water), on = true, speed[North] = 2
  @2 s VERBAL "the north lawn is wet", completed(Water), on = false
  SCENARIO nightly DETAILS morning STATUS HYPOTHESIS GIVEN lastZone = South EXPECT ADMITTED
  @0 ms Request(zone: _)
  REPEAT 1..7 EVERY 1000 ms
  @10 ms requested(Water)
  @900 ms accepted(Halt)
END
