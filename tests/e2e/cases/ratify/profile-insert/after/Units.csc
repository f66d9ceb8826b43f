PROFILE Units VERSION 2
	STATUS RATIFIED BY D-1
	PURPOSE "Words for units"
	EXTENSION litres
		KIND FUNCTION
		LEVEL BINDING
		PARAMS (e : Event, w : Duration) : Integer
		FORM "litres e w"
		MEANING "how many litres flowed in w after e"
		VERIFY V2 INSPECTION "meter"
		SOURCE "meter manual"
	END
END
