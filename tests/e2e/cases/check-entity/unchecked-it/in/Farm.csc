-- A garden with a part that cannot be found, and a farm with too many choices.
ENTITY Garden VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "A bed of flowers and a tap"
  OFFERS Flowers
  COMPOSED OF
    bed : Bed
    lost : Shed
    tap : Tap [0 .. 1]
END

ENTITY Farm VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Fields, each with its own choice"
  SCENARIO harvest EXPECT ADMITTED
    @ 0 s Feed.give
    @ 1 s Dial.turn
  VARIANT field0 = spring
    plot0s : Leaf
    OFFERS Dial
  VARIANT field0 = autumn
    plot0a : Leaf
  VARIANT field1 = spring
    plot1s : Leaf
  VARIANT field1 = autumn
    plot1a : Leaf
  VARIANT field2 = spring
    plot2s : Leaf
  VARIANT field2 = autumn
    plot2a : Leaf
  VARIANT field3 = spring
    plot3s : Leaf
  VARIANT field3 = autumn
    plot3a : Leaf
  VARIANT field4 = spring
    plot4s : Leaf
  VARIANT field4 = autumn
    plot4a : Leaf
  VARIANT field5 = spring
    plot5s : Leaf
  VARIANT field5 = autumn
    plot5a : Leaf
  VARIANT field6 = spring
    plot6s : Leaf
  VARIANT field6 = autumn
    plot6a : Leaf
END

ENTITY Bed VERSION 1
  PURPOSE "Flowers that need water"
  USES Water
END

ENTITY Tap VERSION 1
  PURPOSE "Water from the mains"
  OFFERS Water
END

ENTITY Leaf VERSION 1
  PURPOSE "A plot"
END
