-- Step times: units, order, REPEAT and its period.
CSC Sprinkler VERSION 1
  PURPOSE "waters the lawn on a schedule"
  CAPABILITY Water
  EVENT OUT Stopped

  SCENARIO morning EXPECT ADMITTED
  @0 s requested(Water)
  @1.5 s accepted(Water)
  @1500 ms Stopped
  @2 s completed(Water), Stopped

  SCENARIO mixed EXPECT ADMITTED
  @0 Stopped
  @5 s Stopped
  @3 Stopped
  @1 Stopped

  SCENARIO order EXPECT ADMITTED
  @0 s Stopped
  @2 s Stopped
  @1 s Stopped
  @3 s Stopped

  SCENARIO cycle EXPECT ADMITTED
  @0 s requested(Water)
  REPEAT FOREVER EVERY 10 s
  @1 s accepted(Water)
  @9.999 s Stopped
  @10 s completed(Water)
  @5 Stopped
  @6 Stopped
  REPEAT 1..2 EVERY 1 s

  SCENARIO bounds EXPECT ADMITTED
  REPEAT 3..2 EVERY 1 s
  SCENARIO zero EXPECT ADMITTED
  REPEAT 0..0 EVERY 1 s
  @0 s Stopped
  SCENARIO padded EXPECT ADMITTED
  REPEAT 00..1 EVERY 250 ms
  @100 ms Stopped

  SCENARIO untimed EXPECT ADMITTED
  @0 Stopped
  REPEAT FOREVER EVERY 1 s
  @1 Stopped
  SCENARIO early EXPECT ADMITTED
  REPEAT FOREVER EVERY 1 s
  @0 Stopped
  @1 Stopped

  SCENARIO broken EXPECT ADMITTED
  @-1 Stopped
  @1.2.3 Stopped
  @2 Stopped,
  @3 requested Water
  @4 Stopped()
  @5 VERBAL
  @6 VERBAL "a remark", Stopped, VERBAL "another"
  REPEAT FOREVER EVERY 1
    s
  EVENT OUT Late
  REPEAT FOREVER EVERY 1 s
  @7 Stopped
END
